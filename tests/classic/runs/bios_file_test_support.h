// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the BIOS image file share: images with room or with a logo, and a body run
// in a directory.
#pragma once

#include <vector>

#include "classic/run_end.h"
#include "files/file_util.h"
#include "support/bios_image.h"

namespace bioslogo::bios_file_test {

using testing::ImageBuilder;

constexpr const char* kBios = "BIOS.BIN";
constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN at 5000:0000, 300 bytes

inline std::vector<uint8_t> ImageWithRoom(uint32_t room) {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Fill(room, 0xFF);
  b.Fill(16, 0x77);
  return b.bytes;
}

inline std::vector<uint8_t> ImageWithLogo(size_t data, bool last = true) {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Logo(data);
  if (!last) b.Member("LATE.ROM", 0xE800, 0x0000, 10);
  b.Fill(2000, 0xFF);
  b.Fill(16, 0x77);
  return b.bytes;
}

}  // namespace bioslogo::bios_file_test
