// SPDX-License-Identifier: GPL-3.0-or-later
// The 8-bit bitmap of a decoded picture: its file layout, the number of colours, gray
// pictures, dithering, and the colours of the boot messages, which the insertion with an
// /a code must then find without changing a pixel or a colour.
#include <gtest/gtest.h>

#include <set>

#include "convert/decode.h"
#include "convert/quantise.h"
#include "core/byte_order.h"
#include "picture/bitmap_layout.h"
#include "picture/logo_data.h"
#include "picture/message_colours.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using convert::QuantiseOptions;
using convert::QuantiseToBitmap;
using convert::RgbaPicture;
using core::ErrorCode;

struct BitmapFacts {
  uint32_t width = 0, height = 0, entries = 0, off_bits = 0, stride = 0;
};

// Checks the headers of an uncompressed 8-bit bitmap and that every pixel names an entry.
BitmapFacts CheckBitmap(const std::vector<uint8_t>& bmp) {
  BitmapFacts f;
  EXPECT_GE(bmp.size(), 54u);
  if (bmp.size() < 54) return f;
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(core::ReadLe32(&bmp[2]), bmp.size());
  EXPECT_EQ(core::ReadLe32(&bmp[14]), 40u);
  EXPECT_EQ(core::ReadLe16(&bmp[26]), 1);
  EXPECT_EQ(core::ReadLe16(&bmp[28]), 8);
  EXPECT_EQ(core::ReadLe32(&bmp[30]), 0u);
  f.width = core::ReadLe32(&bmp[18]);
  f.height = core::ReadLe32(&bmp[22]);
  f.entries = core::ReadLe32(&bmp[46]);
  f.off_bits = core::ReadLe32(&bmp[10]);
  f.stride = (f.width + 3) / 4 * 4;
  EXPECT_EQ(f.off_bits, 54 + 4 * f.entries);
  EXPECT_EQ(core::ReadLe32(&bmp[34]), f.stride * f.height);
  EXPECT_EQ(bmp.size(), size_t{f.off_bits} + size_t{f.stride} * f.height);
  EXPECT_GE(f.entries, 1u);
  EXPECT_LE(f.entries, 256u);
  for (uint32_t i = 0; i < f.entries; ++i) EXPECT_EQ(bmp[54 + 4 * i + 3], 0) << "reserved";
  for (uint32_t r = 0; r < f.height; ++r) {
    for (uint32_t x = 0; x < f.stride && f.off_bits + r * f.stride + x < bmp.size(); ++x) {
      const uint8_t v = bmp[f.off_bits + r * f.stride + x];
      if (x < f.width) {
        EXPECT_LT(v, f.entries) << "row " << r << " pixel " << x;
      } else {
        EXPECT_EQ(v, 0) << "padding of row " << r;
      }
    }
  }
  return f;
}

// The colour of pixel (x, y), y from the top.
PixelRgb BitmapPixel(const std::vector<uint8_t>& bmp, uint32_t x, uint32_t y) {
  BitmapFacts f;
  f.width = core::ReadLe32(&bmp[18]);
  f.height = core::ReadLe32(&bmp[22]);
  f.off_bits = core::ReadLe32(&bmp[10]);
  f.stride = (f.width + 3) / 4 * 4;
  const uint8_t index = bmp[f.off_bits + (f.height - 1 - y) * f.stride + x];
  const uint8_t* q = &bmp[54 + 4 * size_t{index}];
  return {q[2], q[1], q[0]};
}

RgbaPicture Flat(uint32_t width, uint32_t height, std::vector<PixelRgb> colours_by_column) {
  RgbaPicture p;
  p.width = width;
  p.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const PixelRgb c = colours_by_column[x * colours_by_column.size() / width];
      p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                   static_cast<uint8_t>(c.b), 255});
    }
  }
  return p;
}

// A picture of few colours comes out exactly, rows bottom-up and padded, with black as
// entry 0 though no pixel is black.
TEST(QuantiseTest, FewColoursComeOutExactlyInTheBitmapLayout) {
  const std::vector<PixelRgb> colours = {{255, 0, 0}, {0, 128, 0}, {10, 20, 30}, {250, 250, 0}};
  RgbaPicture p = Flat(13, 5, colours);
  // The top line differs, so that a picture stored top-down would show.
  for (uint32_t x = 0; x < 13; ++x) {
    uint8_t* q = &p.rgba[4 * x];
    q[0] = q[1] = q[2] = 200;
  }
  core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(p, {});
  ASSERT_TRUE(bmp) << core::ErrorName(bmp.error().code);
  BitmapFacts f = CheckBitmap(*bmp);
  EXPECT_EQ(f.width, 13u);
  EXPECT_EQ(f.height, 5u);
  EXPECT_EQ(f.entries, 6u);
  const PixelRgb first = BitmapTable(*bmp).at(0);
  EXPECT_EQ(std::tie(first.r, first.g, first.b), std::make_tuple(0, 0, 0));
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 13; ++x) {
      const PixelRgb want = y == 0 ? PixelRgb{200, 200, 200} : colours[x * 4 / 13];
      const PixelRgb got = BitmapPixel(*bmp, x, y);
      ASSERT_EQ(std::tie(got.r, got.g, got.b), std::tie(want.r, want.g, want.b)) << x << "," << y;
    }
  }
}

struct ColoursCase {
  int colours;
  bool gray;
  bool messages;
};

class QuantiseColoursTest : public ::testing::TestWithParam<ColoursCase> {};

TEST_P(QuantiseColoursTest, KeepsToTheColoursAndTheirKind) {
  const ColoursCase& c = GetParam();
  QuantiseOptions options;
  options.colours = c.colours;
  options.gray = c.gray;
  options.message_colours = c.messages;
  const RgbaPicture picture = GradientPicture(160, 120);
  core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(picture, options);
  ASSERT_TRUE(bmp) << core::ErrorName(bmp.error().code);
  BitmapFacts f = CheckBitmap(*bmp);
  EXPECT_EQ(f.width, 160u);
  EXPECT_EQ(f.height, 120u);
  EXPECT_LE(f.entries, static_cast<uint32_t>(c.colours));
  // A smooth picture of many colours takes every entry it may have.
  EXPECT_GE(f.entries, static_cast<uint32_t>(c.colours) * 3 / 4);
  const std::vector<PixelRgb> table = BitmapTable(*bmp);
  if (c.gray) {
    for (const PixelRgb& e : table) {
      EXPECT_EQ(e.r, e.g);
      EXPECT_EQ(e.g, e.b);
    }
  }
  // Every table starts with black, the colour of the screen around the logo.
  ASSERT_GE(table.size(), 1u);
  EXPECT_EQ(std::tie(table[0].r, table[0].g, table[0].b), std::make_tuple(0, 0, 0));
  if (c.messages) {
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(std::tie(table[1].r, table[1].g, table[1].b), std::make_tuple(252, 252, 252));
    EXPECT_EQ(std::tie(table[2].r, table[2].g, table[2].b), std::make_tuple(168, 168, 168));
    picture::MessageColours found = picture::FindMessageColours(
        std::span<const uint8_t>(bmp->data() + 54, 4 * size_t{f.entries}));
    EXPECT_EQ(found.black, 0);
    EXPECT_EQ(found.white, 1);
    EXPECT_EQ(found.gray, 2);
  }
  // The pixels stay close to the picture: the mean error shrinks with more colours.
  double error = 0;
  for (uint32_t y = 0; y < 120; y += 3) {
    for (uint32_t x = 0; x < 160; x += 3) {
      const PixelRgb got = BitmapPixel(*bmp, x, y);
      const uint8_t* s = &picture.rgba[(y * 160 + x) * 4];
      if (c.gray) {
        const int level = (30 * s[0] + 59 * s[1] + 11 * s[2] + 50) / 100;
        error += std::abs(got.r - level);
      } else {
        error += (std::abs(got.r - s[0]) + std::abs(got.g - s[1]) + std::abs(got.b - s[2])) / 3.0;
      }
    }
  }
  error /= (120 / 3) * (160 / 3);
  EXPECT_LT(error, c.colours >= 64 ? 12.0 : c.colours >= 16 ? 24.0 : 96.0);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, QuantiseColoursTest,
    ::testing::Values(ColoursCase{256, false, false}, ColoursCase{64, false, false},
                      ColoursCase{16, false, false}, ColoursCase{2, false, false},
                      ColoursCase{256, true, false}, ColoursCase{16, true, false},
                      ColoursCase{256, false, true}, ColoursCase{16, false, true},
                      ColoursCase{3, false, true}, ColoursCase{256, true, true},
                      ColoursCase{8, true, true}),
    [](const ::testing::TestParamInfo<ColoursCase>& test_case) {
      return "colours" + std::to_string(test_case.param.colours) +
             (test_case.param.gray ? "_gray" : "") + (test_case.param.messages ? "_messages" : "");
    });

// With the message colours in the table, the insertion's own step for the /a codes finds
// them and changes neither a pixel nor a colour.
TEST(QuantiseMessagesTest, InsertionWithMessagesChangesNoPixelOrColour) {
  for (bool gray : {false, true}) {
    for (int colours : {256, 64, 4}) {
      QuantiseOptions options;
      options.colours = colours;
      options.gray = gray;
      options.message_colours = true;
      // Dark and bright parts, where near-black and near-white entries come out.
      RgbaPicture picture = GradientPicture(96, 64);
      for (size_t i = 0; i < picture.rgba.size() / 2; i += 4) {
        picture.rgba[i] = static_cast<uint8_t>(picture.rgba[i] / 16);
        picture.rgba[i + 1] = static_cast<uint8_t>(picture.rgba[i + 1] / 16);
      }
      core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(picture, options);
      ASSERT_TRUE(bmp);
      core::Result<std::vector<uint8_t>> built = picture::BuildLogoData(*bmp, false, 0x0130);
      ASSERT_TRUE(built);
      const std::vector<uint8_t>& logo = *built;
      ASSERT_EQ(logo.size(), bmp->size());
      const uint32_t entries = core::ReadLe32(&(*bmp)[46]);
      for (size_t i = 2; i < logo.size(); ++i) {
        const bool reserved_byte = i >= 54 && i < 54 + 4 * entries && (i - 54) % 4 == 3;
        if (reserved_byte) continue;  // the insertion marks the entries in use there
        ASSERT_EQ(logo[i], (*bmp)[i]) << "byte " << i << ", gray " << gray << ", " << colours;
      }
    }
  }
}

TEST(QuantiseTest, DitheringMixesTheEntriesAndItsAbsenceDoesNot) {
  // A gray ramp from black to white in two colours: without dithering one step in the
  // middle of a line, with it the two colours mixed in proportion all along.
  RgbaPicture ramp;
  ramp.width = 64;
  ramp.height = 16;
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const auto v = static_cast<uint8_t>(x * 4);
      ramp.rgba.insert(ramp.rgba.end(), {v, v, v, 255});
    }
  }
  auto changes = [&](bool dither) {
    QuantiseOptions options;
    options.colours = 2;
    options.dither = dither;
    core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(ramp, options);
    EXPECT_TRUE(bmp);
    int n = 0;
    for (uint32_t x = 1; x < 64; ++x)
      n += BitmapPixel(*bmp, x, 8).r != BitmapPixel(*bmp, x - 1, 8).r;
    return n;
  };
  EXPECT_EQ(changes(false), 1);
  EXPECT_GT(changes(true), 8);
}

TEST(QuantiseTest, TransparencyGoesOverBlack) {
  RgbaPicture p = Flat(4, 4, {{255, 255, 255}});
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 0;
  core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(p, {});
  ASSERT_TRUE(bmp);
  const PixelRgb got = BitmapPixel(*bmp, 1, 1);
  EXPECT_EQ(std::tie(got.r, got.g, got.b), std::make_tuple(0, 0, 0));
}

// Partial transparency over black is rounded: 1, 3 and 200 at alpha 128 make 0.502, 1.506
// and 100.39, that is 1, 2 and 100 (cut they would be 0, 1 and 100).
TEST(QuantiseTest, PartialTransparencyOverBlackIsRounded) {
  RgbaPicture p = Flat(4, 4, {{255, 255, 255}});
  for (size_t i = 0; i < p.rgba.size() / 2; i += 4) {
    p.rgba[i] = 1;
    p.rgba[i + 1] = 3;
    p.rgba[i + 2] = 200;
    p.rgba[i + 3] = 128;
  }
  core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(p, {});
  ASSERT_TRUE(bmp);
  const PixelRgb half = BitmapPixel(*bmp, 1, 0);
  EXPECT_EQ(std::tie(half.r, half.g, half.b), std::make_tuple(1, 2, 100));
  const PixelRgb opaque = BitmapPixel(*bmp, 1, 3);
  EXPECT_EQ(std::tie(opaque.r, opaque.g, opaque.b), std::make_tuple(255, 255, 255));
}

TEST(QuantiseTest, RefusesPicturesOutsideTheLogoBox) {
  struct Case {
    uint32_t width, height;
    size_t bytes;
    ErrorCode code;
    uint64_t value;
  };
  for (const Case& c : {Case{641, 10, 641 * 10 * 4, ErrorCode::kBitmapTooWide, 641},
                        Case{10, 481, 10 * 481 * 4, ErrorCode::kBitmapTooHigh, 481},
                        Case{0, 0, 0, ErrorCode::kPictureUnreadable, 0},
                        Case{4, 4, 7, ErrorCode::kPictureUnreadable, 0}}) {
    RgbaPicture p;
    p.width = c.width;
    p.height = c.height;
    p.rgba.assign(c.bytes, 128);
    core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(p, {});
    ASSERT_FALSE(bmp);
    EXPECT_EQ(bmp.error().code, c.code);
    EXPECT_EQ(bmp.error().value, c.value);
  }
  RgbaPicture full = GradientPicture(640, 480);
  core::Result<std::vector<uint8_t>> bmp = QuantiseToBitmap(full, {});
  ASSERT_TRUE(bmp);
  EXPECT_EQ(CheckBitmap(*bmp).width, 640u);
}

// The same picture and options give the same bytes every time.
TEST(QuantiseTest, IsDeterministic) {
  const RgbaPicture p = GradientPicture(200, 150);
  QuantiseOptions options;
  options.colours = 32;
  EXPECT_EQ(*QuantiseToBitmap(p, options), *QuantiseToBitmap(p, options));
}

// The sizes of a fit share the table of the first: the first bitmap is QuantiseToBitmap's,
// a later picture of fewer colours keeps every entry of that table and its own colours
// exactly, and a picture refused on the way changes nothing.
TEST(TableKeepingQuantiserTest, LaterPicturesGoIntoTheFirstPicturesTable) {
  const std::vector<PixelRgb> colours = {{255, 0, 0}, {0, 128, 0}, {10, 20, 30}, {250, 250, 0}};
  for (const bool messages : {false, true}) {
    SCOPED_TRACE(messages ? "with the boot messages' colours" : "alone");
    QuantiseOptions options;
    options.message_colours = messages;
    convert::TableKeepingQuantiser quantiser(options);
    const RgbaPicture first = Flat(16, 4, colours);
    core::Result<std::vector<uint8_t>> a = quantiser.Bitmap(first);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, *QuantiseToBitmap(first, options));
    EXPECT_EQ(CheckBitmap(*a).entries, messages ? 7u : 5u);

    RgbaPicture too_wide;
    too_wide.width = 641;
    too_wide.height = 1;
    too_wide.rgba.assign(641 * 4, 7);
    ASSERT_FALSE(quantiser.Bitmap(too_wide));

    // Red and green alone would make a table of three entries of their own.
    const RgbaPicture later = Flat(6, 3, {{255, 0, 0}, {0, 128, 0}});
    EXPECT_EQ(CheckBitmap(*QuantiseToBitmap(later, options)).entries, messages ? 5u : 3u);
    core::Result<std::vector<uint8_t>> b = quantiser.Bitmap(later);
    ASSERT_TRUE(b);
    const BitmapFacts f = CheckBitmap(*b);
    EXPECT_EQ(f.entries, messages ? 7u : 5u);
    EXPECT_EQ(std::vector<uint8_t>(b->begin() + 54, b->begin() + f.off_bits),
              std::vector<uint8_t>(a->begin() + 54, a->begin() + f.off_bits));
    for (uint32_t x = 0; x < 6; ++x) {
      const PixelRgb got = BitmapPixel(*b, x, 1);
      const PixelRgb want = x < 3 ? PixelRgb{255, 0, 0} : PixelRgb{0, 128, 0};
      EXPECT_EQ(std::tie(got.r, got.g, got.b), std::tie(want.r, want.g, want.b)) << x;
    }
  }
}

}  // namespace
}  // namespace bioslogo::testing
