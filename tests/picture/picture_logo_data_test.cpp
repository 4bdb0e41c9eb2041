// SPDX-License-Identifier: GPL-3.0-or-later
// Logo data: the conversion of a checked bitmap, the placement word and the signature, in
// memory and on the run's files.
#include <gtest/gtest.h>

#include "classic/logo_files.h"
#include "core/byte_order.h"
#include "picture/logo_data.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using core::ReadLe32;
using core::WriteLe16;
using picture::BuildLogoData;
using testing::Captured;
using testing::ScratchDir;
using testing::TestBitmap;

// Builds bitmap files in memory from a TestBitmap, passes them through BuildLogoData and compares
// the logo data byte for byte with values worked out by hand. Convert does this for the tests that
// expect success; a refusal is recorded as a failure and gives an empty vector, so callers check
// the size before they index. The later tests take converted data on to the placement word, which
// overwrites the two signature bytes at the start and is undone by writing "BM" again. This is
// checked first on vectors, then on files in a scratch directory, where printed text and exit code
// count too.
std::vector<uint8_t> Convert(const TestBitmap& t, bool gray = false, uint16_t placement = 0) {
  core::Result<std::vector<uint8_t>> logo = BuildLogoData(t.Bytes(), gray, placement);
  if (!logo) {
    ADD_FAILURE() << "not converted: " << core::ErrorName(logo.error().code);
    return {};
  }
  return *logo;
}

TEST(LogoData, ThreeByTwoPictureEndsAfterTheTopLine) {
  TestBitmap t;
  t.Colours(testing::PlainColours(16), 0x77);
  // The gap bytes belong to the part before the pixel offset and must come through unchanged:
  // `expected` copies the source up to `off` and alters the reserved bytes only.
  t.gap = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
  // Padding bytes in the source are not carried over.
  t.Picture(
      3, 2, [](uint32_t x, uint32_t line) { return static_cast<uint8_t>(10 * line + x + 1); },
      0xEE);
  std::vector<uint8_t> source = t.Bytes();
  std::vector<uint8_t> logo = Convert(t);
  const uint32_t off = t.OffBits();
  // A row of 3 pixels takes 4 bytes. The lower row keeps its padding byte and the top row, stored
  // last, does not: 4 + 3 = 7.
  ASSERT_EQ(logo.size(), off + 7u);

  std::vector<uint8_t> expected(source.begin(), source.begin() + off);
  for (size_t i = 0; i < 16; ++i) expected[54 + 4 * i + 3] = 0;  // rgbReserved cleared
  // Stored row 0 is the bottom line (11 12 13), row 1 the top line (1 2 3).
  expected.insert(expected.end(), {11, 12, 13, 0, 1, 2, 3});
  EXPECT_EQ(logo, expected);
  // This is the padding byte of stored row 0, which held 0xEE in the source.
  EXPECT_EQ(logo[off + 3], 0);
  EXPECT_EQ(ReadLe32(logo.data() + 46), 16u);  // the 16-entry table is kept
}

TEST(LogoData, LargestPictureHasNoTrailingPadding) {
  TestBitmap t = testing::PlainBitmap(640, 480);
  EXPECT_EQ(Convert(t).size(), t.OffBits() + 640u * 480u);
  // 137 is rounded up to 140, so four full rows and one bare row make 4 x 140 + 137 = 697 bytes.
  // The 640-wide picture above needs no padding, so its size is the plain product.
  TestBitmap odd = testing::PlainBitmap(137, 5);
  EXPECT_EQ(Convert(odd).size(), odd.OffBits() + 4u * 140u + 137u);
}

TEST(LogoData, MissingAndOutOfTablePixels) {
  // A 4 x 3 picture whose file holds only its first stored row and a half.
  TestBitmap t;
  t.Colours(testing::PlainColours(4));
  // Lines count from the top, so the bottom line, stored first, holds 208 to 211 and the middle
  // line starts with 204.
  t.Picture(4, 3,
            [](uint32_t x, uint32_t line) { return static_cast<uint8_t>(200 + 4 * line + x); });
  // Six bytes are one row of 4 and two pixels of the next; the other six of the 12 must be
  // supplied by the conversion.
  t.pixels.resize(6);
  std::vector<uint8_t> logo = Convert(t);
  const uint32_t off = t.OffBits();
  ASSERT_EQ(logo.size(), off + 12u);
  // Values beyond the 4-entry table are copied as they are; missing pixels are 0.
  EXPECT_EQ(std::vector<uint8_t>(logo.begin() + off, logo.end()),
            (std::vector<uint8_t>{208, 209, 210, 211, 204, 205, 0, 0, 0, 0, 0, 0}));
  // The zeros use entry 0; the other three take gray, black and white.
  std::vector<uint8_t> reserved = Convert(t, false, 0x0120);
  ASSERT_EQ(reserved.size(), off + 12u);
  // Bytes 54 to 69 are the four table entries as blue, green, red and mark. Entry 0 is marked 1
  // because pixels use it; the entries given to message colours have 0. Pixel values 204 to 211
  // mark nothing, as the table has no such entries.
  EXPECT_EQ(std::vector<uint8_t>(reserved.begin() + 54, reserved.begin() + 70),
            (std::vector<uint8_t>{80, 64, 64, 1, 168, 168, 168, 0, 0, 0, 0, 0, 252, 252, 252, 0}));
  // No entry had to be freed, so no pixel changes.
  EXPECT_EQ(std::vector<uint8_t>(reserved.begin() + off, reserved.end()),
            (std::vector<uint8_t>{208, 209, 210, 211, 204, 205, 0, 0, 0, 0, 0, 0}));
}

TEST(LogoData, DamagedLayoutsAreRefused) {
  // Each change spoils one property of a valid 2 x 2 bitmap. The width 0x10002 has 2 in its low 16
  // bits, so a check that looked at those alone would let it pass. 300 entries are more than 8
  // bits can index.
  const std::vector<std::pair<const char*, std::function<void(TestBitmap&)>>> cases = {
      {"pixel offset below the headers", [](TestBitmap& t) { t.off_bits = 50; }},
      {"pixel offset beyond the end", [](TestBitmap& t) { t.off_bits = 5000; }},
      {"table beyond the pixels", [](TestBitmap& t) { t.clr_used = 300; }},
      {"4 bits", [](TestBitmap& t) { t.bits = 4; }},
      {"too wide", [](TestBitmap& t) { t.width = 0x10002; }},
      {"shorter than its headers", [](TestBitmap& t) { t.truncate_to = 50; }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    // A new bitmap for each case keeps one change from leaking into the next.
    TestBitmap t = testing::PlainBitmap(2, 2);
    change(t);
    core::Result<std::vector<uint8_t>> logo = BuildLogoData(t.Bytes(), false, 0);
    ASSERT_FALSE(logo.ok());
    EXPECT_EQ(logo.error().code, core::ErrorCode::kBitmapDamaged);
  }
}

TEST(LogoData, StampAndSignatureChangeOnlyTheFirstWord) {
  std::vector<uint8_t> logo = Convert(testing::PlainBitmap(3, 2));
  std::vector<uint8_t> stamped = logo;
  // The returned word is the old signature read low byte first: 'B' is 0x42 and 'M' is 0x4D, hence
  // 0x4D42.
  EXPECT_EQ(picture::StampPlacement(stamped, 0x0120), 0x4D42);
  ASSERT_EQ(stamped.size(), logo.size());
  EXPECT_EQ(stamped[0], 0x20);
  EXPECT_EQ(stamped[1], 0x01);
  EXPECT_TRUE(std::equal(stamped.begin() + 2, stamped.end(), logo.begin() + 2));
  // No old word is passed in: the signature is a constant, so stamping loses nothing that has to
  // be remembered.
  picture::RestoreSignature(stamped);
  EXPECT_EQ(stamped, logo);

  // Data shorter than a word: the missing bytes read as 0 and are added.
  std::vector<uint8_t> one = {0x41};
  EXPECT_EQ(picture::StampPlacement(one, 0x0130), 0x0041);
  EXPECT_EQ(one, (std::vector<uint8_t>{0x30, 0x01}));
  std::vector<uint8_t> none;
  picture::RestoreSignature(none);
  EXPECT_EQ(none, (std::vector<uint8_t>{'B', 'M'}));
}

TEST(LogoFiles, StampPlacementReturnsTheOldWord) {
  ScratchDir dir;
  std::vector<uint8_t> logo = Convert(testing::PlainBitmap(3, 2));
  testing::WriteBytes(dir / "logo", logo);
  uint16_t old = 0;
  Captured c = testing::Capture(
      [&] { old = OrEndRun(classic::StampLogoFile((dir / "logo").string(), 0x0120)); });
  EXPECT_EQ(old, 0x4D42);
  EXPECT_EQ(c.out, "");
  std::vector<uint8_t> stamped = testing::ReadBytes(dir / "logo");
  ASSERT_EQ(stamped.size(), logo.size());
  EXPECT_EQ(stamped[0], 0x20);
  EXPECT_EQ(stamped[1], 0x01);
  EXPECT_TRUE(std::equal(stamped.begin() + 2, stamped.end(), logo.begin() + 2));

  std::string absent = (dir / "absent").string();
  c = testing::Capture([&] { OrEndRun(classic::StampLogoFile(absent, 0x0120)); });
  EXPECT_EQ(c.out, "Not open file " + absent + "\n");
  EXPECT_EQ(c.exit_code, 1);
}

TEST(LogoFiles, RestoreSignatureChangesOnlyTheFirstWord) {
  ScratchDir dir;
  std::vector<uint8_t> logo = Convert(testing::PlainBitmap(5, 4), false, 0x0130);
  WriteLe16(logo.data(), 0x0130);
  testing::WriteBytes(dir / "logo", logo);
  int result = 1;
  Captured c =
      testing::Capture([&] { result = classic::RestoreSignatureFile((dir / "logo").string()); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c.out, "");
  std::vector<uint8_t> restored = logo;
  restored[0] = 'B';
  restored[1] = 'M';
  EXPECT_EQ(testing::ReadBytes(dir / "logo"), restored);

  std::string absent = (dir / "absent").string();
  c = testing::Capture([&] { result = classic::RestoreSignatureFile(absent); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(c.out, "Not open file " + absent + "\n");
  EXPECT_FALSE(c.exit_code.has_value());
}

}  // namespace
}  // namespace bioslogo
