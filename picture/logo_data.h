// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <vector>

#include "core/result.h"

namespace bioslogo::picture {

// The logo data of a loaded bitmap (an uncompressed one: an RLE8 file is expanded first),
// without the placement word: the first word is the source's. `gray` turns the colour table
// gray; a placement with the boot messages (core::IsWithBootMessages) reserves the message colours.
// Pixels that a short source does not hold are 0. Errors: kBitmapDamaged when the bitmap's
// layout does not lie inside it or is not one the check accepts (see ReadBitmapLayout),
// kNotEnoughColours when the table cannot take the colours of the boot messages.
core::Result<std::vector<uint8_t>> BuildLogoData(std::vector<uint8_t> bitmap, bool gray,
                                                 uint16_t placement);

// Writes `placement` over the first word of logo data and returns the word that was there;
// bytes that data shorter than a word lacks read as 0 and are added.
uint16_t StampPlacement(std::vector<uint8_t>& logo_data, uint16_t placement);

// Writes "BM" over the first word of logo data (adding the bytes that data shorter than a
// word lacks): the bitmap file that the logo data stands for.
void RestoreSignature(std::vector<uint8_t>& logo_data);

}  // namespace bioslogo::picture
