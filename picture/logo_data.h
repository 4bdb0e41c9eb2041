// Logo data: the content of the logo member, an uncompressed 8-bit bitmap file whose first
// word is the LogoPlacement code instead of "BM".
//
//   0            the LogoPlacement word (in the place of bfType)
//   2 .. 53      the source's headers (biBitCount 8, biCompression 0)
//   54           the colour table; rgbReserved 0, or the in-use marks of the message
//                colours when they were reserved
//   ..bfOffBits  whatever the source holds between the table and the pixels
//   bfOffBits    the pixel rows, bottom-up, each padded to BitmapRowStride with zeros;
//                the data ends right after the last pixel of the top line
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bioslogo {

// Bit 8 of a LogoPlacement: the logo shares the screen with the boot messages.
constexpr uint16_t kPlacementWithMessages = 0x0100;

enum class LogoConversion {
  kConverted,
  kDamaged,           // the bitmap's layout does not lie inside it (see ReadBitmapLayout)
  kNotEnoughColours,  // the table cannot take the colours of the boot messages
};

// Builds the logo data of a loaded bitmap (without the placement word: the first word is
// the source's). `gray` turns the colour table gray; a placement with bit 8 set reserves
// the message colours. Pixels that a short source does not hold are 0. `bitmap` is changed
// on the way (padded, marks, colours, pixels).
LogoConversion BuildLogoData(std::vector<uint8_t>& bitmap, bool gray, uint16_t placement,
                             std::vector<uint8_t>& logo);

// Writes the logo data of the bitmap file `source` into `destination`, which it creates
// ("Not open file %s" and exit 1 when it cannot). The file is written only for kConverted.
LogoConversion ConvertBitmapToLogo(const std::string& source, const std::string& destination,
                                   bool gray, uint16_t placement);

// Writes `placement` over the first word of the file and returns the word that was there.
// "Not open file %s\n" and exit 1 when the file cannot be opened for update.
uint16_t StampPlacement(const std::string& name, uint16_t placement);

// Writes "BM" over the first word of extracted logo data: 0, or -1 after "Not open file
// %s\n" when the file cannot be opened for update.
int RestoreSignature(const std::string& name);

}  // namespace bioslogo
