// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion's own bitmap decoding: each layout of a Windows bitmap gives the pixels it
// stores, and every length of a damaged file is caught before it is used.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/result.h"
#include "picture/bitmap_decode.h"

namespace bioslogo::picture {
namespace {

using core::ErrorCode;
using Bytes = std::vector<uint8_t>;

struct Shape {
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t info = 40;              // 12: a core header
  std::vector<uint32_t> masks;     // after a 40-byte header, or inside a longer one
  std::vector<uint32_t> palette;   // 0xRRGGBB
  uint32_t clr_used = 0xFFFFFFFF;  // default: the palette's length
  Bytes pixels;                    // as stored, from bfOffBits
};

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Make(const Shape& s) {
  Bytes info;
  if (s.info == 12) {
    Put32(info, 12);
    Put16(info, static_cast<uint16_t>(s.width));
    Put16(info, static_cast<uint16_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bits);
  } else {
    Put32(info, s.info);
    Put32(info, static_cast<uint32_t>(s.width));
    Put32(info, static_cast<uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bits);
    Put32(info, s.compression);
    Put32(info, 0);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.clr_used == 0xFFFFFFFF ? static_cast<uint32_t>(s.palette.size()) : s.clr_used);
    Put32(info, 0);
    for (uint32_t m : s.masks) Put32(info, m);
    info.resize(s.info > 40 ? s.info : info.size(), 0);
  }
  Bytes table;
  for (uint32_t c : s.palette) {
    table.push_back(static_cast<uint8_t>(c));
    table.push_back(static_cast<uint8_t>(c >> 8));
    table.push_back(static_cast<uint8_t>(c >> 16));
    if (s.info != 12) table.push_back(0);
  }
  Bytes file = {'B', 'M'};
  const auto off = static_cast<uint32_t>(14 + info.size() + table.size());
  Put32(file, static_cast<uint32_t>(off + s.pixels.size()));
  Put32(file, 0);
  Put32(file, off);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

// The picture as 0xRRGGBBAA a pixel, top line first.
std::vector<uint32_t> Pixels(const DecodedBitmap& b) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < b.rgba.size(); i += 4) {
    out.push_back(uint32_t{b.rgba[i]} << 24 | uint32_t{b.rgba[i + 1]} << 16 |
                  uint32_t{b.rgba[i + 2]} << 8 | b.rgba[i + 3]);
  }
  return out;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

struct LayoutCase {
  const char* label;
  Shape shape;
  std::vector<uint32_t> want;  // top line first
  bool alpha = false;
};

class BitmapDecodeTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BitmapDecodeTest, GivesTheStoredPixels) {
  const LayoutCase& c = GetParam();
  core::Result<DecodedBitmap> b = DecodeBitmap(Make(c.shape), 1'000'000);
  ASSERT_TRUE(b) << core::ErrorName(b.error().code);
  EXPECT_EQ(b->has_alpha, c.alpha);
  EXPECT_EQ(Pixels(*b), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BitmapDecodeTest,
    ::testing::Values(
        // Rows are stored bottom-up, each padded to 4 bytes; the bits of a byte left first.
        LayoutCase{"one_bit",
                   {2, 2, 1, 0, 40, {}, {kRed, kBlue}, 0xFFFFFFFF, {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
                   {0x0000FFFF, 0xFF0000FF, 0xFF0000FF, 0x0000FFFF}},
        LayoutCase{"four_bits",
                   {3, 1, 4, 0, 40, {}, {kRed, kGreen, kBlue}, 0xFFFFFFFF, {0x21, 0x00, 0, 0}},
                   {0x0000FFFF, 0x00FF00FF, 0xFF0000FF}},
        // An index past the table is black.
        LayoutCase{"eight_bits_index_past_table",
                   {2, 1, 8, 0, 40, {}, {kWhite}, 0xFFFFFFFF, {0, 7, 0, 0}},
                   {0xFFFFFFFF, 0x000000FF}},
        LayoutCase{"top_down",
                   {1, -2, 8, 0, 40, {}, {kRed, kBlue}, 0xFFFFFFFF, {0, 0, 0, 0, 1, 0, 0, 0}},
                   {0xFF0000FF, 0x0000FFFF}},
        LayoutCase{"core_header",
                   {1, 2, 8, 0, 12, {}, {kRed, kBlue}, 0xFFFFFFFF, {0, 0, 0, 0, 1, 0, 0, 0}},
                   {0x0000FFFF, 0xFF0000FF}},
        // 16 bits without bit fields: 5-5-5.
        LayoutCase{"sixteen_bits_555",
                   {1, 1, 16, 0, 40, {}, {}, 0xFFFFFFFF, {0x1F, 0x7C, 0, 0}},
                   {0xFF00FFFF}},
        LayoutCase{"sixteen_bits_565",
                   {1, 1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, 0xFFFFFFFF, {0xE0, 0x07, 0, 0}},
                   {0x00FF00FF}},
        LayoutCase{
            "twenty_four_bits", {1, 1, 24, 0, 40, {}, {}, 0xFFFFFFFF, {3, 2, 1, 0}}, {0x010203FF}},
        // 32 bits: the fourth byte is no alpha without an alpha mask.
        LayoutCase{"thirty_two_bits",
                   {1, 1, 32, 0, 40, {}, {}, 0xFFFFFFFF, {3, 2, 1, 0x80}},
                   {0x010203FF}},
        LayoutCase{"v5_alpha",
                   {1,
                    1,
                    32,
                    3,
                    124,
                    {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                    {},
                    0xFFFFFFFF,
                    {3, 2, 1, 0x80}},
                   {0x01020380},
                   true},
        LayoutCase{"alpha_bit_fields",
                   {1,
                    1,
                    32,
                    6,
                    40,
                    {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                    {},
                    0xFFFFFFFF,
                    {3, 2, 1, 0x40}},
                   {0x03020140},
                   true},
        // RLE8: a run, an absolute run (padded), the end of a line, a delta, the end; the
        // pixels it leaves out are black.
        LayoutCase{"rle8",
                   {3,
                    2,
                    8,
                    1,
                    40,
                    {},
                    {kRed, kGreen, kBlue},
                    0xFFFFFFFF,
                    {2, 1, 0, 0, 0, 3, 2, 0, 1, 0, 0, 1}},
                   {0x0000FFFF, 0xFF0000FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x000000FF}},
        LayoutCase{"rle8_delta",
                   {3, 2, 8, 1, 40, {}, {kRed, kGreen}, 0xFFFFFFFF, {0, 2, 2, 1, 1, 1, 0, 1}},
                   {0x000000FF, 0x000000FF, 0x00FF00FF, 0x000000FF, 0x000000FF, 0x000000FF}},
        // RLE4: a run alternates its two indices, an absolute run takes nibbles.
        LayoutCase{"rle4",
                   {4, 1, 4, 2, 40, {}, {kRed, kGreen, kBlue}, 0xFFFFFFFF, {3, 0x12, 0, 0, 0, 1}},
                   {0x00FF00FF, 0x0000FFFF, 0x00FF00FF, 0x000000FF}},
        LayoutCase{
            "rle4_absolute",
            {3, 1, 4, 2, 40, {}, {kRed, kGreen, kBlue}, 0xFFFFFFFF, {0, 3, 0x21, 0x00, 0, 1}},
            {0x0000FFFF, 0x00FF00FF, 0xFF0000FF}}),
    [](const ::testing::TestParamInfo<LayoutCase>& test_case) { return test_case.param.label; });

struct DamageCase {
  const char* label;
  Bytes file;
  ErrorCode code;
};

Bytes Cut(Bytes b, size_t length) {
  b.resize(length);
  return b;
}

Bytes With32(Bytes b, size_t at, uint32_t v) {
  core::WriteLe32(&b[at], v);
  return b;
}

TEST(BitmapDecodeDamageTest, EveryLengthIsChecked) {
  const Shape eight{2, 2, 8, 0, 40, {}, {kRed, kBlue}, 0xFFFFFFFF, {0, 1, 0, 0, 1, 0, 0, 0}};
  const Bytes good = Make(eight);
  Shape many = eight;
  many.clr_used = 3;
  Shape deep = eight;
  deep.bits = 4;
  deep.palette.assign(17, kWhite);  // a table of 17 entries, all of them there
  Shape rle_top = eight;
  rle_top.compression = 1;
  rle_top.height = -2;
  rle_top.pixels = {0, 1};
  Shape absolute = eight;
  absolute.compression = 1;
  absolute.pixels = {0, 9, 1, 1};
  Shape delta = eight;
  delta.compression = 1;
  delta.pixels = {0, 2, 1};
  Shape mismatch = eight;
  mismatch.compression = 2;  // RLE4 with 8 bits
  Shape fields = eight;
  fields.bits = 16;
  fields.compression = 3;
  fields.palette = {};
  Shape info64 = eight;
  info64.info = 64;
  const std::vector<DamageCase> cases = {
      {"no signature", With32(good, 0, 0x0000424E), ErrorCode::kNotBitmap},
      {"headers cut", Cut(good, 30), ErrorCode::kBitmapDamaged},
      {"offset past the end", With32(good, 10, 5000), ErrorCode::kBitmapDamaged},
      {"offset inside the headers", With32(good, 10, 40), ErrorCode::kBitmapDamaged},
      {"rows cut", Cut(good, good.size() - 4), ErrorCode::kBitmapDamaged},
      {"table beyond the pixels", Make(many), ErrorCode::kBitmapDamaged},
      {"more colours than the depth", Make(deep), ErrorCode::kBitmapDamaged},
      {"top-down RLE", Make(rle_top), ErrorCode::kBitmapDamaged},
      {"absolute run cut", Make(absolute), ErrorCode::kBitmapDamaged},
      {"delta cut", Make(delta), ErrorCode::kBitmapDamaged},
      {"depth and compression", Make(mismatch), ErrorCode::kBitmapDamaged},
      {"bit fields cut", Cut(Make(fields), 60), ErrorCode::kBitmapDamaged},
      {"info header of 64 bytes", Make(info64), ErrorCode::kBitmapDamaged},
      {"width 0", With32(good, 18, 0), ErrorCode::kBitmapDamaged},
      {"height 0", With32(good, 22, 0), ErrorCode::kBitmapDamaged},
  };
  for (const DamageCase& c : cases) {
    core::Result<DecodedBitmap> b = DecodeBitmap(c.file, 1'000'000);
    ASSERT_FALSE(b) << c.label;
    EXPECT_EQ(b.error().code, c.code) << c.label;
  }
}

// The declared pixels decide before any pixel is read, and the bound is the caller's.
TEST(BitmapDecodeDamageTest, TooManyPixelsAreRefusedByTheirCount) {
  const Shape eight{2, 2, 8, 0, 40, {}, {kRed, kBlue}, 0xFFFFFFFF, {0, 1, 0, 0, 1, 0, 0, 0}};
  const Bytes huge = With32(With32(Make(eight), 18, 60000), 22, 60000);
  core::Result<DecodedBitmap> b = DecodeBitmap(huge, 100'000'000);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().code, ErrorCode::kPictureTooLarge);
  EXPECT_EQ(b.error().value, 3'600'000'000u);
  core::Result<DecodedBitmap> small = DecodeBitmap(Make(eight), 3);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().value, 4u);
}

}  // namespace
}  // namespace bioslogo::picture
