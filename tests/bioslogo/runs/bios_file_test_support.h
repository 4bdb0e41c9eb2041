// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the BIOS image file share: images with room or with a logo, and a body run
// in a directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bioslogo/bios_file.h"
#include "bioslogo/options.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "lzh/member_writer.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"
#include "terminal/console.h"

namespace bioslogo::bios_file_test {

namespace fs = std::filesystem;
using testing::Capture;
using testing::Captured;
using testing::ImageBuilder;
using testing::MemberFile;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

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
