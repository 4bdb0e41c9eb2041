// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures of the end-to-end tests of the mode runs: the console texts that every run
// prints, small BIOS images with and without a logo member, the logo data that the
// insertion makes of a plain bitmap, and member files made by `biostool pack`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo::testing {

extern const std::string kBanner;
// What --version prints after the version line of either program.
extern const std::string kLicenceNotice;
// The usage text, banner included: `base` is the program's base name, `path` its path as
// the system gave it (the examples show the path).
std::string UsageText(const std::string& base, const std::string& path);
// The usage text for the program path "bioslogo".
extern const std::string kUsage;

std::string CheckingLine(const std::string& bmp_name);

// A chain of two members (the second ends at kChainEnd), then `free_bytes` bytes 0xFF, then
// 16 bytes 0x00 that bound the free room.
constexpr uint32_t kChainEnd = 0x1EE;
std::vector<uint8_t> ImageWithoutLogo(size_t free_bytes = 8192);
// The same chain with `member` (a member file: member and its 0x00 trailer) at kChainEnd,
// then `free_bytes` bytes 0xFF and 16 bytes 0x00.
std::vector<uint8_t> ImageWithMember(const std::vector<uint8_t>& member, size_t free_bytes = 8192);
// The image with its byte at `at` + 19 (the attribute of the header there) set to 0x21.
std::vector<uint8_t> WithBadAttribute(std::vector<uint8_t> image, size_t at = 0);

// The 16 x 8 bitmap of the tests: 256 plain colours (none black, white or gray).
TestBitmap SmallBitmap();
// What the insertion turns a plain bitmap into without /s and /a: the file's bytes with the
// rows cut after the last pixel of the top line, the padding zero and `placement` in the
// first word.
std::vector<uint8_t> LogoDataOf(const TestBitmap& bitmap, uint16_t placement);

struct PackedMember {
  std::vector<uint8_t> bytes;  // the member file
  std::string out;             // what the member writer printed ("Adding %s " and the ratio)
};
// The member file that `biostool pack` makes of `logo_data` under the member name `name`.
PackedMember PackWithBiostool(const std::vector<uint8_t>& logo_data, const std::string& name);

// The image with `member` written at `at` (which the test knows to lie in 0xFF filler).
std::vector<uint8_t> WithMemberAt(std::vector<uint8_t> image, uint32_t at,
                                  const std::vector<uint8_t>& member);

// Names of the entries of `dir`, sorted.
std::vector<std::string> EntriesOf(const fs::path& dir);

}  // namespace bioslogo::testing
