// SPDX-License-Identifier: GPL-3.0-or-later
// What the fault tests of the real binary share: the texts the runs print, the contents of a
// directory, and the BIOS image and bitmaps they run on.
#pragma once

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/unprivileged.h"

namespace bioslogo::faults_test {

using testing::ImageBuilder;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = testing::fs;
using Contents = std::map<std::string, std::vector<uint8_t>>;

// Expected output is matched as a pattern (std::regex), for what varies between runs: a
// temporary name, the packing ratio.
inline const std::string kBanner =
    R"(bioslogo Version 2\.0  Copyright \(C\) 2026 The bioslogo Authors\n)";
inline const std::string kChecking = R"(Checking logo\.bmp file, please wait moment\.\.\. \n)";
inline const std::string kAddingPattern = R"(Adding logo\.bmp  [0-9]+\.[0-9]%\n)";
inline Contents ContentsOf(const fs::path& dir) {
  Contents c;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      c[name + "/"] = {};
    } else {
      c[name] = ReadBytes(e.path());
    }
  }
  return c;
}

// 64 KiB: a system member, an extension member, then free space.
inline std::vector<uint8_t> BiosImage() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 3000, 2);
  b.Member("EXT.ROM", 0xE000, 0x0000, 1000);
  b.PadTo(0x10000, 0xFF);
  return b.bytes;
}

// An 8-bit bitmap whose pixels do not compress, so the member is as long as the bitmap:
// 64 x 48 gives 4150 bytes.
inline std::vector<uint8_t> NoisyBitmap(uint32_t w = 64, uint32_t h = 48) {
  std::mt19937 random(7);
  testing::TestBitmap t;
  t.Colours(testing::PlainColours(256));
  t.Picture(w, h, [&](uint32_t, uint32_t) { return static_cast<uint8_t>(random() & 0xFF); });
  return t.Bytes();
}

inline ProcessResult Run(const std::vector<std::string>& args, const fs::path& cwd,
                         const std::string& input = "") {
  return testing::RunBioslogo(args, cwd, input);
}

// The BIOS image after a successful insertion of the noisy bitmap, and the bitmap that /g
// then saves from it.
struct Inserted {
  std::vector<uint8_t> image;
  std::vector<uint8_t> bitmap;
};
inline Inserted InsertedImage() {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", BiosImage());
  WriteBytes(dir / "logo.bmp", NoisyBitmap());
  EXPECT_EQ(Run({"bios.bin", "logo.bmp"}, dir.path()).exit_code, 0);
  EXPECT_EQ(Run({"bios.bin", "/g", "saved.bmp"}, dir.path()).exit_code, 0);
  return {ReadBytes(dir / "bios.bin"), ReadBytes(dir / "saved.bmp")};
}

inline void ExpectOutput(const ProcessResult& r, const std::string& pattern, int exit_code,
                         const std::string& what) {
  EXPECT_TRUE(std::regex_match(r.out, std::regex(pattern))) << what << "\nout: " << r.out;
  EXPECT_EQ(r.exit_code, exit_code) << what << "\nout: " << r.out << "\nerr: " << r.err;
}

}  // namespace bioslogo::faults_test
