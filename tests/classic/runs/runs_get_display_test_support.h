// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of the get run and the display run share: the images, the logo data
// and the lines the runs print about them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::get_display_test {

using testing::ImageWithMember;
using testing::LogoDataOf;
using testing::PackWithBiostool;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::SmallBitmap;
using testing::WriteBytes;
using Files = std::map<std::string, std::vector<uint8_t>>;

inline const std::string kEsc = "\x1b";

// The logo data in the images of these tests: the small bitmap placed bottom left with the
// label, so that the first word differs from "BM".
inline std::vector<uint8_t> LogoData() {
  return LogoDataOf(SmallBitmap(), 0x0041);
}

inline std::vector<uint8_t> ImageWithLogo(const std::vector<uint8_t>& logo_data = LogoData()) {
  return ImageWithMember(PackWithBiostool(logo_data, "LOGO.BMP").bytes);
}

inline std::string InfoLine(const std::string& bios_name) {
  return "The bitmap build-in the " + bios_name +
         " file width=16, hight=8, wb=16, is a 256colors bitmap\n";
}

inline std::string NoLogo(const std::string& bios_name) {
  return "The " + bios_name + " bios has no added logo!\n";
}

struct Outcome {
  ProcessResult run;
  std::vector<std::string> entries_before;
  std::vector<std::string> entries_after;
};

// Writes the files, runs bioslogo with `keys` on standard input, and checks every file
// written against `expected_changes` (or its own content) afterwards.
inline Outcome RunOn(const Files& files, const std::vector<std::string>& args,
                     const std::string& keys, const Files& expected_changes = {}) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
  Outcome o;
  o.entries_before = dir.Entries();
  o.run = RunBioslogo(args, dir.path(), keys);
  o.entries_after = dir.Entries();
  for (const auto& [name, bytes] : expected_changes) {
    if (files.count(name) == 0) {
      EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
    }
  }
  for (const auto& [name, bytes] : files) {
    auto changed = expected_changes.find(name);
    EXPECT_EQ(ReadBytes(dir / name), changed == expected_changes.end() ? bytes : changed->second)
        << name;
  }
  return o;
}

// A logo member whose header declares 4 GiB of data.
inline std::vector<uint8_t> ImageWithHugeLogo() {
  return ImageWithMember(testing::LogoMemberDeclaring(0xFFFFFFFFu));
}

inline std::string TooLarge(const std::string& bios_name) {
  return "The logo in " + bios_name + " is too large to be a logo\n";
}

}  // namespace bioslogo::get_display_test
