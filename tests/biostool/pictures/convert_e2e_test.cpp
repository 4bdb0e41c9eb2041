// SPDX-License-Identifier: GPL-3.0-or-later
// `biostool convert` end to end on pictures: every format, transparency, dithering and the
// options that shape the bitmap, through the real binary in a scratch directory, its exit code,
// standard output and error, and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include "biostool/pictures/convert_e2e_test_support.h"
#include "core/byte_order.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using namespace convert_e2e;  // NOLINT(google-build-using-namespace)

struct FormatCase {
  const char* label;
  std::vector<std::string> options;
  std::string output;
  bool lossy;  // the file's colours are near those drawn, not the same
};

// The colour of pixel (x, y) of an 8-bit bitmap file, y from the top.
PixelRgb BitmapPixelAt(const std::vector<uint8_t>& bmp, uint32_t x, uint32_t y) {
  const uint32_t width = core::ReadLe32(&bmp[18]);
  const uint32_t height = core::ReadLe32(&bmp[22]);
  const uint32_t stride = (width + 3) / 4 * 4;
  const uint8_t index = bmp.at(core::ReadLe32(&bmp[10]) + (height - 1 - y) * stride + x);
  const uint8_t* q = &bmp.at(54 + 4 * size_t{index});
  return {q[2], q[1], q[0]};
}

class ConvertFormatE2eTest : public ::testing::TestWithParam<FormatCase> {};

// Each kind of file converts into the bitmap of the four quadrants: 64 x 48, and for a
// lossless file 4 colours (a table of 16 bytes: 54 + 16 + 64 x 48 = 3,142 bytes), each
// quadrant its colour exactly; a lossy file's quadrants are near their colours.
TEST_P(ConvertFormatE2eTest, WritesTheBitmapOfThePicture) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const FormatCase& c = GetParam();
  ScratchDir dir;
  std::vector<std::string> source = QuadrantsSource(64, 48);
  source.insert(source.end(), c.options.begin(), c.options.end());
  Make(dir, source, c.output);
  const std::string input = c.output.substr(c.output.find(':') + 1);

  ProcessResult r = Convert(dir, {input, "logo.bmp"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{input, "logo.bmp"}));
  const std::vector<uint8_t> bmp = ReadBytes(dir / "logo.bmp");
  ASSERT_GE(bmp.size(), 1078u);
  EXPECT_EQ(core::ReadLe32(&bmp[18]), 64u);
  EXPECT_EQ(core::ReadLe32(&bmp[22]), 48u);
  EXPECT_EQ(core::ReadLe16(&bmp[28]), 8u);
  if (!c.lossy) {
    EXPECT_EQ(r.out, "logo.bmp: 64 x 48, 4 colours, 3,142 bytes\n");
    EXPECT_EQ(bmp.size(), 3142u);
  } else {
    EXPECT_EQ(r.out.rfind("logo.bmp: 64 x 48, ", 0), 0u) << r.out;
  }
  struct Quadrant {
    uint32_t x0, y0;
    PixelRgb colour;
  };
  const int tolerance = c.lossy ? 40 : 0;
  for (const Quadrant& q : {Quadrant{0, 0, {255, 0, 0}}, Quadrant{32, 0, {0, 0, 255}},
                            Quadrant{0, 24, {255, 255, 255}}, Quadrant{32, 24, {0, 0, 0}}}) {
    // The lossy files blur the edges: their quadrants are looked at away from them.
    const uint32_t margin = c.lossy ? 6 : 0;
    for (uint32_t y = q.y0 + margin; y < q.y0 + 24 - margin; ++y) {
      for (uint32_t x = q.x0 + margin; x < q.x0 + 32 - margin; ++x) {
        const PixelRgb got = BitmapPixelAt(bmp, x, y);
        ASSERT_LE(std::abs(got.r - q.colour.r), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(got.g - q.colour.g), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(got.b - q.colour.b), tolerance) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertFormatE2eTest,
    ::testing::Values(
        FormatCase{"png", {}, "PNG24:in.png", false},
        FormatCase{"jpeg", {"-quality", "90"}, "JPEG:in.jpg", true},
        FormatCase{"gif", {}, "GIF:in.gif", false}, FormatCase{"webp", {}, "WEBP:in.webp", true},
        FormatCase{"tiff", {}, "TIFF:in.tif", false},
        FormatCase{"bmp_rle8", {"-type", "Palette", "-compress", "RLE"}, "BMP3:in.bmp", false}),
    [](const ::testing::TestParamInfo<FormatCase>& test_case) { return test_case.param.label; });

// Half-transparent pixels go over black with rounding: 1, 3 and 200 at alpha 128 make
// 0.502, 1.506 and 100.39, that is 1, 2 and 100 (cut they would be 0, 1 and 100).
TEST(ConvertE2eTest, PartialTransparencyOverBlackIsRounded) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "20x20", "xc:rgba(1,3,200,0.50196)", "-size", "20x20", "xc:white", "+append"},
       "PNG32:in.png");
  ProcessResult r = Convert(dir, {"in.png", "out.bmp"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<uint8_t> bmp = ReadBytes(dir / "out.bmp");
  const PixelRgb half = BitmapPixelAt(bmp, 5, 10);
  EXPECT_EQ(std::tie(half.r, half.g, half.b), std::make_tuple(1, 2, 100));
  const PixelRgb white = BitmapPixelAt(bmp, 30, 10);
  EXPECT_EQ(std::tie(white.r, white.g, white.b), std::make_tuple(255, 255, 255));
}

// Without dithering each pixel of a smooth gradient takes its nearest colour of the table.
// The quantiser measures in its own colour space, which puts the border between two
// colours a little apart from where plain RGB distance puts it: a pixel may be up to 2
// levels farther from its colour than from the nearest (dithering is 20 and more off).
TEST(ConvertE2eTest, NoDitherGivesEachPixelItsNearestColour) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  Make(dir, {"-size", "320x200", "gradient:orange-navy"}, "PNG24:in.png");
  // The same pixels as plain text numbers, read here without the conversion.
  Make(dir, {(dir / "in.png").string(), "-compress", "none"}, "PPM:in.ppm");
  std::istringstream ppm(ReadText(dir / "in.ppm"));
  std::string magic;
  int width = 0, height = 0, max = 0;
  ppm >> magic >> width >> height >> max;
  ASSERT_EQ(magic, "P3");
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 200);
  std::vector<PixelRgb> source(320 * 200);
  for (PixelRgb& p : source) ppm >> p.r >> p.g >> p.b;
  ASSERT_TRUE(ppm);

  ProcessResult r = Convert(dir, {"in.png", "out.bmp", "--colours", "16", "--no-dither"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<uint8_t> bmp = ReadBytes(dir / "out.bmp");
  const std::vector<PixelRgb> table = BitmapTable(bmp);
  ASSERT_EQ(table.size(), 16u);
  auto distance = [](const PixelRgb& a, const PixelRgb& b) {
    return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b);
  };
  int off = 0;
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      const PixelRgb& want = source[size_t{y} * 320 + x];
      double nearest = 1e9;
      for (const PixelRgb& e : table) nearest = std::min(nearest, distance(e, want));
      off += distance(BitmapPixelAt(bmp, x, y), want) > nearest + 2.0;
    }
  }
  EXPECT_EQ(off, 0) << "pixels that are not their nearest colour";
}

struct OptionCase {
  const char* label;
  std::vector<std::string> options;
  std::string size;  // of the source
  uint32_t width, height;
  uint32_t max_entries;
  bool gray;
  bool messages;
};

class ConvertOptionsE2eTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ConvertOptionsE2eTest, ShapeTheBitmap) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const OptionCase& c = GetParam();
  ScratchDir dir;
  Make(dir, {"-size", c.size, "gradient:orange-navy", "-quality", "92"}, "JPEG:in.jpg");
  std::vector<std::string> args = {"in.jpg", "out.bmp"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ProcessResult r = Convert(dir, args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<uint8_t> bmp = ReadBytes(dir / "out.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(core::ReadLe32(&bmp[18]), c.width);
  EXPECT_EQ(core::ReadLe32(&bmp[22]), c.height);
  const std::vector<PixelRgb> table = BitmapTable(bmp);
  EXPECT_LE(table.size(), c.max_entries);
  EXPECT_GE(table.size(), 2u);
  for (const PixelRgb& e : table) {
    if (c.gray) {
      EXPECT_TRUE(e.r == e.g && e.g == e.b);
    }
  }
  if (c.messages) {
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(std::tie(table[0].r, table[0].g, table[0].b), std::make_tuple(0, 0, 0));
    EXPECT_EQ(std::tie(table[1].r, table[1].g, table[1].b), std::make_tuple(252, 252, 252));
    EXPECT_EQ(std::tie(table[2].r, table[2].g, table[2].b), std::make_tuple(168, 168, 168));
  } else if (!c.gray && table.size() >= 3) {
    // Without the option nothing puts the exact message gray first.
    EXPECT_FALSE(table[2].r == 168 && table[2].g == 168 && table[2].b == 168);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ConvertOptionsE2eTest,
    ::testing::Values(
        OptionCase{"defaults", {}, "1024x768", 640, 480, 256, false, false},
        OptionCase{"wide", {}, "4096x2048", 640, 320, 256, false, false},
        OptionCase{"small", {}, "200x100", 200, 100, 256, false, false},
        // 640 x 215.68 and 320.5 x 480: the shorter side is rounded, not cut.
        OptionCase{"wide_rounded", {}, "1000x337", 640, 216, 256, false, false},
        OptionCase{"tall_rounded", {}, "641x960", 321, 480, 256, false, false},
        OptionCase{"size", {"--size", "320x240"}, "1024x768", 320, 240, 256, false, false},
        OptionCase{"size_tall", {"--size", "100x480"}, "1024x768", 100, 75, 256, false, false},
        OptionCase{"colours16", {"--colours", "16"}, "300x200", 300, 200, 16, false, false},
        OptionCase{
            "colours2", {"--colours", "2", "--no-dither"}, "300x200", 300, 200, 2, false, false},
        OptionCase{"gray", {"--gray"}, "300x200", 300, 200, 256, true, false},
        OptionCase{"gray16", {"--gray", "--colours", "16"}, "300x200", 300, 200, 16, true, false},
        OptionCase{"messages", {"--messages"}, "300x200", 300, 200, 256, false, true},
        OptionCase{
            "messages8", {"--messages", "--colours", "8"}, "300x200", 300, 200, 8, false, true},
        OptionCase{"placement_a2", {"--placement", "a2"}, "300x200", 300, 200, 256, false, true},
        OptionCase{"placement_A3", {"--placement", "A3"}, "300x200", 300, 200, 256, false, true},
        OptionCase{"placement_f41", {"--placement", "f41"}, "300x200", 300, 200, 256, false, false},
        OptionCase{
            "gray_messages", {"--gray", "--messages"}, "300x200", 300, 200, 256, true, true}),
    [](const ::testing::TestParamInfo<OptionCase>& test_case) { return test_case.param.label; });

}  // namespace
}  // namespace bioslogo::testing
