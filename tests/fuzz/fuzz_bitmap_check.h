// One input of the bitmap fuzz target, shared with the regression replay: the bitmap check,
// the RLE8 expansion and the conversion into logo data, on any file. The first input byte
// also chooses /s, /n and the /a code of the conversion. Runs in the current directory,
// which must hold nothing else, and leaves it empty.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "lzh/header.h"
#include "picture/bitmap_file.h"
#include "picture/bitmap_layout.h"
#include "picture/logo_data.h"

namespace bioslogo::fuzz {

inline int EntriesInWorkingDirectory() {
  DIR* d = opendir(".");
  if (d == nullptr) std::abort();
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) ++n;
  }
  closedir(d);
  return n;
}

inline void FuzzBitmapCheck(const uint8_t* data, size_t size) {
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool gray = (choice & 1) != 0;
  const uint16_t placement = (choice & 2) != 0 ? 0x0130 : 0x0120;

  FILE* f = std::fopen("in.bmp", "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
    std::abort();

  RunOptions options;
  options.s = gray;
  options.n = (choice & 4) != 0;
  try {
    std::string logo = CheckBitmap("in.bmp", options);
    RemoveTempFile(logo);
  } catch (const RunEnded&) {
  }
  // Accepted or not, the check leaves nothing of its own behind.
  if (EntriesInWorkingDirectory() != 1) std::abort();

  std::vector<uint8_t> bitmap(data, data + size);
  if (bitmap.size() >= 54 && ReadLe32(bitmap.data() + 30) != 0) {
    std::optional<std::vector<uint8_t>> copy = ExpandRle8Data(bitmap);
    if (copy) bitmap = std::move(*copy);
  }
  std::vector<uint8_t> logo;
  if (BuildLogoData(bitmap, gray, placement, logo) == LogoConversion::kConverted) {
    std::optional<BitmapLayout> layout = ReadBitmapLayout(logo);
    if (!layout || logo.size() != PictureEnd(*layout)) std::abort();
  }
  EndOfRunCleanup();
  std::remove("in.bmp");
}

}  // namespace bioslogo::fuzz
