#include "picture/logo_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/console.h"
#include "app/file_util.h"
#include "app/run_end.h"
#include "lzh/header.h"
#include "picture/bitmap_layout.h"
#include "picture/gray_palette.h"
#include "picture/picture_files.h"

namespace bioslogo {

LogoConversion BuildLogoData(std::vector<uint8_t>& bitmap, bool gray, uint16_t placement,
                             std::vector<uint8_t>& logo) {
  std::optional<BitmapLayout> found = ReadBitmapLayout(bitmap);
  if (!found) return LogoConversion::kDamaged;
  const BitmapLayout& layout = *found;
  PadToPicture(bitmap, layout);

  uint8_t* table = bitmap.data() + kBitmapHeadersBytes;
  for (uint32_t i = 0; i < layout.colours; ++i) table[4 * size_t{i} + 3] = 0;
  if (gray) GrayPalette(table, layout.colours);
  if ((placement & kPlacementWithMessages) != 0 && !ReserveMessageColours(bitmap, layout)) {
    return LogoConversion::kNotEnoughColours;
  }

  // The prefix as modified, then the rows from the top line down; the bytes between the
  // rows stay zero.
  logo.assign(PictureEnd(layout), 0);
  std::memcpy(logo.data(), bitmap.data(), layout.off_bits);
  for (uint32_t r = layout.height; r-- > 0;) {
    size_t at = PixelOffset(layout, r, 0);
    std::memcpy(logo.data() + at, bitmap.data() + at, layout.width);
  }
  return LogoConversion::kConverted;
}

LogoConversion ConvertBitmapToLogo(const std::string& source, const std::string& destination,
                                   bool gray, uint16_t placement) {
  std::vector<uint8_t> bitmap = LoadWholeFile(source);
  FilePtr out(std::fopen(destination.c_str(), "w+b"));
  if (!out) {
    Print("Not open file %s", destination.c_str());
    EndRun(1);
  }
  std::vector<uint8_t> logo;
  LogoConversion result = BuildLogoData(bitmap, gray, placement, logo);
  if (result == LogoConversion::kConverted && !WriteAndClose(std::move(out), logo)) {
    // The file was created but not filled: say what went wrong.
    Print("Could not write %s: %s\n", destination.c_str(), std::strerror(errno));
    EndRun(1);
  }
  return result;
}

uint16_t StampPlacement(const std::string& name, uint16_t placement) {
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    Print("Not open file %s\n", name.c_str());
    EndRun(1);
  }
  uint8_t old_word[2] = {0, 0};
  size_t got = std::fread(old_word, 1, sizeof old_word, f.get());
  (void)got;  // a file shorter than a word reads as zero
  std::rewind(f.get());
  uint8_t word[2];
  WriteLe16(word, placement);
  if (!WriteAndClose(std::move(f), std::vector<uint8_t>(word, word + 2))) {
    Print("Not open file %s\n", name.c_str());
    EndRun(1);
  }
  return ReadLe16(old_word);
}

int RestoreSignature(const std::string& name) {
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    Print("Not open file %s\n", name.c_str());
    return -1;
  }
  if (!WriteAndClose(std::move(f), std::vector<uint8_t>{'B', 'M'})) {
    Print("Not open file %s\n", name.c_str());
    return -1;
  }
  return 0;
}

}  // namespace bioslogo
