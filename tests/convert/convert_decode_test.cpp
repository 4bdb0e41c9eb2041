// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding pictures of every kind into the logo box: formats and depths, transparency over
// black, the size rules, and the refusal of damaged, foreign and giant files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "convert/bitmap_writer.h"
#include "convert/decode.h"
#include "core/byte_order.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using convert::DecodeOptions;
using convert::DecodePicture;
using core::ErrorCode;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

void ExpectNear(PixelRgb got, PixelRgb want, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// ---- formats and depths ----

enum class Source { kQuadrants, kTwoColours };

struct FormatCase {
  const char* label;
  Source source;
  std::vector<std::string> options;  // ImageMagick's, before the output
  std::string output;                // FORMAT:name
  int tolerance;
  uint16_t bmp_bits = 0;  // for BMP files: the depth and compression the fixture must have
  uint32_t bmp_compression = 0;
};

class DecodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormatTest, GivesTheColoursOfTheSource) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const FormatCase& c = GetParam();
  ScratchDir dir;
  std::vector<std::string> args =
      c.source == Source::kQuadrants
          ? QuadrantsSource(kWidth, kHeight)
          : std::vector<std::string>{
                "-size", "64x48", "xc:white", "-fill", "black", "-draw", "rectangle 32,0 63,47"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const std::string name = c.output.substr(c.output.find(':') + 1);
  args.push_back(c.output.substr(0, c.output.find(':') + 1) + (dir / name).string());
  ASSERT_TRUE(RunImageMagick(args));
  const std::vector<uint8_t> file = ReadBytes(dir / name);
  if (c.bmp_bits != 0) {
    ASSERT_GE(file.size(), 34u);
    ASSERT_EQ(core::ReadLe16(&file[28]), c.bmp_bits) << "the fixture has another depth";
    ASSERT_EQ(core::ReadLe32(&file[30]), c.bmp_compression);
  }

  core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  EXPECT_EQ(p->width, 64u);
  EXPECT_EQ(p->height, 48u);
  if (c.source == Source::kQuadrants) {
    ExpectNear(PixelAt(*p, 16, 12), {255, 0, 0}, c.tolerance, "red quadrant");
    ExpectNear(PixelAt(*p, 48, 12), {0, 0, 255}, c.tolerance, "blue quadrant");
    ExpectNear(PixelAt(*p, 16, 36), {255, 255, 255}, c.tolerance, "white quadrant");
    ExpectNear(PixelAt(*p, 48, 36), {0, 0, 0}, c.tolerance, "black quadrant");
  } else {
    ExpectNear(PixelAt(*p, 16, 24), {255, 255, 255}, c.tolerance, "white half");
    ExpectNear(PixelAt(*p, 48, 24), {0, 0, 0}, c.tolerance, "black half");
  }
  for (size_t i = 3; i < p->rgba.size(); i += 4) ASSERT_EQ(p->rgba[i], 255);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormatTest,
    ::testing::Values(
        FormatCase{"png_rgb8", Source::kQuadrants, {}, "PNG24:a.png", 0},
        FormatCase{"png_rgba16", Source::kQuadrants, {}, "PNG64:a.png", 0},
        FormatCase{"png_palette", Source::kQuadrants, {}, "PNG8:a.png", 0},
        FormatCase{"png_gray", Source::kTwoColours, {"-type", "Grayscale"}, "PNG:a.png", 0},
        FormatCase{"jpeg_rgb", Source::kQuadrants, {"-quality", "95"}, "JPEG:a.jpg", 24},
        FormatCase{"jpeg_gray", Source::kTwoColours, {"-colorspace", "Gray"}, "JPEG:a.jpg", 8},
        // CMYK goes through a colour profile: black prints as a deep gray.
        FormatCase{"jpeg_cmyk", Source::kTwoColours, {"-colorspace", "CMYK"}, "JPEG:a.jpg", 48},
        FormatCase{"gif", Source::kQuadrants, {}, "GIF:a.gif", 0},
        FormatCase{"webp_lossy", Source::kQuadrants, {"-quality", "90"}, "WEBP:a.webp", 40},
        FormatCase{"webp_lossless",
                   Source::kQuadrants,
                   {"-define", "webp:lossless=true"},
                   "WEBP:a.webp",
                   0},
        FormatCase{"tiff_rgb8", Source::kQuadrants, {}, "TIFF:a.tif", 0},
        FormatCase{"tiff_rgb16_lzw",
                   Source::kQuadrants,
                   {"-depth", "16", "-compress", "LZW"},
                   "TIFF:a.tif",
                   0},
        FormatCase{"bmp_1bit", Source::kTwoColours, {"-monochrome"}, "BMP3:a.bmp", 0, 1, 0},
        FormatCase{"bmp_4bit",
                   Source::kQuadrants,
                   {"-type", "Palette", "-compress", "None"},
                   "BMP3:a.bmp",
                   0,
                   4,
                   0},
        FormatCase{"bmp_8bit_rle",
                   Source::kQuadrants,
                   {"-type", "Palette", "-compress", "RLE"},
                   "BMP3:a.bmp",
                   0,
                   8,
                   1},
        FormatCase{"bmp_16bit",
                   Source::kQuadrants,
                   {"-type", "TrueColor", "-define", "bmp:subtype=RGB565"},
                   "BMP:a.bmp",
                   8,
                   16,
                   3},
        FormatCase{"bmp_24bit", Source::kQuadrants, {"-type", "TrueColor"}, "BMP3:a.bmp", 0, 24, 0},
        FormatCase{"bmp_32bit", Source::kQuadrants, {"-alpha", "set"}, "BMP:a.bmp", 0, 32, 3}),
    [](const ::testing::TestParamInfo<FormatCase>& test_case) { return test_case.param.label; });

// The depths that no tool here writes: an uncompressed 8-bit bitmap and an RLE4 one.
TEST(DecodeBitmapTest, ReadsUncompressed8BitAndRle4Bitmaps) {
  convert::IndexedPicture eight;
  eight.width = 3;
  eight.height = 2;
  eight.palette = {255, 0, 0, 0, 0, 255, 255, 255, 255};
  eight.indices = {0, 1, 2, 2, 1, 0};
  core::Result<convert::RgbaPicture> p = DecodePicture(convert::WriteBitmap8(eight), {});
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  ASSERT_EQ(p->width, 3u);
  ASSERT_EQ(p->height, 2u);
  ExpectNear(PixelAt(*p, 0, 0), {255, 0, 0}, 0, "8-bit top left");
  ExpectNear(PixelAt(*p, 2, 0), {255, 255, 255}, 0, "8-bit top right");
  ExpectNear(PixelAt(*p, 0, 1), {255, 255, 255}, 0, "8-bit bottom left");

  core::Result<convert::RgbaPicture> q = DecodePicture(Rle4Bitmap(), {});
  ASSERT_TRUE(q) << core::ErrorName(q.error().code);
  ASSERT_EQ(q->width, 8u);
  ASSERT_EQ(q->height, 2u);
  ExpectNear(PixelAt(*q, 1, 0), {255, 0, 0}, 0, "RLE4 top line, left");
  ExpectNear(PixelAt(*q, 6, 0), {0, 0, 255}, 0, "RLE4 top line, right");
  ExpectNear(PixelAt(*q, 3, 1), {255, 255, 255}, 0, "RLE4 bottom line");
}

// HEIF and AVIF, written by libvips's own tool where it is installed.
TEST(DecodeHeifTest, ReadsHeifAndAvif) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const fs::path vips = "/usr/bin/vips";
  if (!fs::exists(vips)) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("the vips tool is not installed");
  ScratchDir dir;
  std::vector<std::string> args = QuadrantsSource(kWidth, kHeight);
  args.push_back("PNG24:" + (dir / "a.png").string());
  ASSERT_TRUE(RunImageMagick(args));
  for (const char* name : {"a.avif", "a.heic"}) {
    ProcessResult r = RunProcess(vips, {"copy", (dir / "a.png").string(), (dir / name).string()});
    if (r.exit_code != 0) {
      BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("libvips cannot write " << name << ": " << r.err);
    }
    core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / name), {});
    ASSERT_TRUE(p) << name << ": " << core::ErrorName(p.error().code);
    EXPECT_EQ(p->width, 64u);
    EXPECT_EQ(p->height, 48u);
    ExpectNear(PixelAt(*p, 16, 12), {255, 0, 0}, 48, name);
    ExpectNear(PixelAt(*p, 48, 36), {0, 0, 0}, 48, name);
  }
}

// ---- colours ----

// A Display P3 profile as phones write them (ICC version 2, display class): the P3
// primaries adapted to D50, the D50 white and the sRGB tone curve as a table of 1024 steps.
std::vector<uint8_t> DisplayP3Profile() {
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto text = [](std::vector<uint8_t>& out, const char* four) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
  };
  auto fixed = [&](std::vector<uint8_t>& out, double v) {
    be32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
  };
  auto xyz = [&](double x, double y, double z) {
    std::vector<uint8_t> t;
    text(t, "XYZ ");
    be32(t, 0);
    fixed(t, x);
    fixed(t, y);
    fixed(t, z);
    return t;
  };
  std::vector<uint8_t> curve;
  text(curve, "curv");
  be32(curve, 0);
  be32(curve, 1024);
  for (int i = 0; i < 1024; ++i) {
    const double v = i / 1023.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    const auto step = static_cast<uint16_t>(std::lround(linear * 65535));
    curve.push_back(static_cast<uint8_t>(step >> 8));
    curve.push_back(static_cast<uint8_t>(step));
  }
  std::vector<uint8_t> desc;
  text(desc, "desc");
  be32(desc, 0);
  const std::string name = "Display P3";
  be32(desc, static_cast<uint32_t>(name.size() + 1));
  desc.insert(desc.end(), name.begin(), name.end());
  desc.resize(desc.size() + 1 + 8 + 3 + 67, 0);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> tags = {
      {"desc", desc},
      {"wtpt", xyz(0.964203, 1.0, 0.824905)},
      {"rXYZ", xyz(0.515102, 0.241182, -0.001050)},
      {"gXYZ", xyz(0.291965, 0.692236, 0.041881)},
      {"bXYZ", xyz(0.157153, 0.066582, 0.784378)},
      {"rTRC", curve}};
  const char* shared_curve[] = {"gTRC", "bTRC"};
  std::vector<uint8_t> table, data;
  const uint32_t first = 128 + 4 + 12 * static_cast<uint32_t>(tags.size() + 2);
  uint32_t curve_at = 0;
  for (const auto& [sig, body] : tags) {
    const uint32_t at = first + static_cast<uint32_t>(data.size());
    if (std::string(sig) == "rTRC") curve_at = at;
    text(table, sig);
    be32(table, at);
    be32(table, static_cast<uint32_t>(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    data.resize((data.size() + 3) / 4 * 4, 0);
  }
  for (const char* sig : shared_curve) {
    text(table, sig);
    be32(table, curve_at);
    be32(table, static_cast<uint32_t>(curve.size()));
  }
  std::vector<uint8_t> profile;
  be32(profile, 128 + 4 + static_cast<uint32_t>(table.size() + data.size()));
  be32(profile, 0);
  be32(profile, 0x02100000);
  text(profile, "mntr");
  text(profile, "RGB ");
  text(profile, "XYZ ");
  profile.resize(36, 0);
  text(profile, "acsp");
  profile.resize(68, 0);
  fixed(profile, 0.9642);
  fixed(profile, 1.0);
  fixed(profile, 0.8249);
  profile.resize(128, 0);
  be32(profile, static_cast<uint32_t>(tags.size() + 2));
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

struct ColourCase {
  const char* label;
  std::vector<std::string> source;  // ImageMagick's arguments before the output
  bool display_p3;                  // the Display P3 profile goes into the file
  std::string output;               // FORMAT:name
  PixelRgb srgb;                    // the colour in sRGB, as Pillow shows the file
};

class DecodeColourTest : public ::testing::TestWithParam<ColourCase> {};

// Every picture comes out in sRGB: through its embedded profile, a CMYK one without a
// profile by the plain formula (with the inverted inks of its APP14 marker read as meant),
// one without a profile as sRGB. The expected colours are Pillow's (ImageCms from the same
// profile to sRGB; CMYK to RGB), which ImageMagick gives as well.
TEST_P(DecodeColourTest, GivesTheColoursInSrgb) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const ColourCase& c = GetParam();
  ScratchDir dir;
  std::vector<std::string> args = c.source;
  if (c.display_p3) {
    WriteBytes(dir / "p3.icc", DisplayP3Profile());
    args.insert(args.end(), {"-profile", (dir / "p3.icc").string()});
  }
  const std::string name = c.output.substr(c.output.find(':') + 1);
  args.push_back(c.output.substr(0, c.output.find(':') + 1) + (dir / name).string());
  ASSERT_TRUE(RunImageMagick(args));
  core::Result<convert::RgbaPicture> picture = DecodePicture(ReadBytes(dir / name), {});
  ASSERT_TRUE(picture) << core::ErrorName(picture.error().code);
  ExpectNear(PixelAt(*picture, 8, 8), c.srgb, 2, c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, DecodeColourTest,
    ::testing::Values(ColourCase{"cmyk_jpeg",
                                 {"-size", "16x16", "xc:cmyk(0,124,184,130)", "-quality", "100"},
                                 false,
                                 "JPEG:c.jpg",
                                 {125, 64, 35}},
                      ColourCase{"cmyk_jpeg_cyan_and_black",
                                 {"-size", "16x16", "xc:cmyk(200,30,90,20)", "-quality", "100"},
                                 false,
                                 "JPEG:c.jpg",
                                 {51, 207, 152}},
                      ColourCase{"display_p3_png",
                                 {"-size", "16x16", "xc:rgb(200,100,50)"},
                                 true,
                                 "PNG24:p3.png",
                                 {215, 93, 31}},
                      ColourCase{"display_p3_png_beyond_srgb",
                                 {"-size", "16x16", "xc:rgb(30,160,220)"},
                                 true,
                                 "PNG24:p3.png",
                                 {0, 163, 226}},
                      ColourCase{"display_p3_jpeg",
                                 {"-size", "16x16", "xc:rgb(200,100,50)", "-quality", "100"},
                                 true,
                                 "JPEG:p3.jpg",
                                 {215, 93, 31}},
                      ColourCase{"no_profile_png",
                                 {"-size", "16x16", "xc:rgb(200,100,50)"},
                                 false,
                                 "PNG24:plain.png",
                                 {200, 100, 50}}),
    [](const ::testing::TestParamInfo<ColourCase>& test_case) { return test_case.param.label; });

// ---- transparency ----

struct AlphaCase {
  const char* label;
  std::string colour;  // ImageMagick's colour of the whole picture
  std::string output;
  PixelRgb expected;
  int tolerance;
};

class DecodeAlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(DecodeAlphaTest, PutsTransparencyOverBlack) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const AlphaCase& c = GetParam();
  ScratchDir dir;
  const std::string name = c.output.substr(c.output.find(':') + 1);
  ASSERT_TRUE(RunImageMagick({"-size", "20x10", "xc:" + c.colour, "-alpha", "set",
                              c.output.substr(0, c.output.find(':') + 1) + (dir / name).string()}));
  core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / name), {});
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  ExpectNear(PixelAt(*p, 10, 5), c.expected, c.tolerance, c.label);
  EXPECT_EQ(p->rgba[4 * 55 + 3], 255);
}

INSTANTIATE_TEST_SUITE_P(
    Alpha, DecodeAlphaTest,
    ::testing::Values(
        AlphaCase{"png_clear_white", "rgba(255,255,255,0)", "PNG32:a.png", {0, 0, 0}, 0},
        AlphaCase{"png_half_red", "rgba(255,0,0,0.5)", "PNG32:a.png", {128, 0, 0}, 2},
        // Alpha 128: 1, 3 and 200 give 0.502, 1.506 and 100.39, rounded (cut: 0, 1, 100).
        AlphaCase{"png_alpha128_rounded", "rgba(1,3,200,0.50196)", "PNG32:a.png", {1, 2, 100}, 0},
        AlphaCase{"bmp32_alpha128_rounded", "rgba(1,3,200,0.50196)", "BMP:a.bmp", {1, 2, 100}, 0},
        AlphaCase{"png16_quarter_white", "rgba(255,255,255,0.25)", "PNG64:a.png", {64, 64, 64}, 2},
        AlphaCase{"webp_half_green", "rgba(0,255,0,0.5)", "WEBP:a.webp", {0, 128, 0}, 8},
        AlphaCase{"bmp32_half_blue", "rgba(0,0,255,0.5)", "BMP:a.bmp", {0, 0, 128}, 2},
        AlphaCase{"tiff_clear_red", "rgba(255,0,0,0)", "TIFF:a.tif", {0, 0, 0}, 0},
        AlphaCase{"gif_clear_white", "rgba(255,255,255,0)", "GIF:a.gif", {0, 0, 0}, 0},
        AlphaCase{"png_palette_clear_white", "rgba(255,255,255,0)", "PNG8:a.png", {0, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<AlphaCase>& test_case) { return test_case.param.label; });

// ---- sizes ----

struct SizeCase {
  uint32_t width, height;  // of the source
  convert::Box box;
  uint32_t want_width, want_height;
};

class DecodeSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DecodeSizeTest, FitsTheBoxKeepingTheAspectAndNeverEnlarges) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const SizeCase& c = GetParam();
  EXPECT_EQ(convert::FitInBox(c.width, c.height, c.box),
            (convert::Size{c.want_width, c.want_height}));
  ScratchDir dir;
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_TRUE(RunImageMagick(
      {"-size", size, "gradient:red-blue", "-quality", "90", "JPEG:" + (dir / "a.jpg").string()}));
  DecodeOptions options;
  options.box = c.box;
  core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / "a.jpg"), options);
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  EXPECT_EQ(p->width, c.want_width);
  EXPECT_EQ(p->height, c.want_height);
  // The gradient runs from red at the top to blue at the bottom whatever the size.
  EXPECT_GT(PixelAt(*p, p->width / 2, 0).r, 200);
  EXPECT_GT(PixelAt(*p, p->width / 2, p->height - 1).b, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DecodeSizeTest,
    ::testing::Values(SizeCase{1024, 768, {}, 640, 480}, SizeCase{4096, 2048, {}, 640, 320},
                      SizeCase{200, 100, {}, 200, 100}, SizeCase{600, 1200, {}, 240, 480},
                      SizeCase{1024, 768, {320, 240}, 320, 240}, SizeCase{3000, 10, {}, 640, 2},
                      SizeCase{640, 480, {}, 640, 480},
                      // The shorter side rounded to the nearest pixel, not cut: 215.68 is
                      // 216, 240.5 is 241, 320.5 is 321.
                      SizeCase{1000, 337, {}, 640, 216}, SizeCase{1280, 481, {}, 640, 241},
                      SizeCase{641, 960, {}, 321, 480}));

// An orientation tag that turns the picture a quarter is applied before the box.
TEST(DecodeSizeTest, TurnsThePictureUprightFirst) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick(
      {"-size", "800x400", "xc:gray", "-orient", "RightTop", "TIFF:" + (dir / "a.tif").string()}));
  core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / "a.tif"), {});
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  EXPECT_EQ(p->width, 240u);
  EXPECT_EQ(p->height, 480u);
}

// ---- refusals ----

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A small valid picture of each kind, with its declared size patched to a giant one.
TEST(DecodeRefusalTest, RefusesGiantDeclaredSizesBeforeDecoding) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick({"-size", "8x8", "xc:red", "JPEG:" + (dir / "a.jpg").string()}));
  ASSERT_TRUE(RunImageMagick({"-size", "8x8", "xc:red", "GIF:" + (dir / "a.gif").string()}));
  ASSERT_TRUE(RunImageMagick({"-size", "8x8", "xc:red", "BMP3:" + (dir / "a.bmp").string()}));
  ASSERT_TRUE(RunImageMagick({"-size", "8x8", "xc:red", "PNG24:" + (dir / "a.png").string()}));

  std::vector<uint8_t> jpeg = ReadBytes(dir / "a.jpg");
  bool patched = false;
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      core::WriteLe16(&jpeg[i + 5], 0x60EA);  // 60000 x 60000, big-endian
      core::WriteLe16(&jpeg[i + 7], 0x60EA);
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  std::vector<uint8_t> gif = ReadBytes(dir / "a.gif");
  ASSERT_GE(gif.size(), 10u);
  // The logical screen and the frame's descriptor, which follows the two-entry colour table
  // and the control extension.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  const size_t descriptor = 13 + 6 + 8;
  ASSERT_GT(gif.size(), descriptor + 9);
  ASSERT_EQ(gif[descriptor], 0x2C);
  ASSERT_EQ(core::ReadLe16(&gif[descriptor + 5]), 8);
  gif[descriptor + 5] = gif[descriptor + 6] = gif[descriptor + 7] = gif[descriptor + 8] = 0xFF;
  std::vector<uint8_t> bmp = ReadBytes(dir / "a.bmp");
  ASSERT_GE(bmp.size(), 26u);
  core::WriteLe32(&bmp[18], 1u << 20);
  core::WriteLe32(&bmp[22], 1u << 20);

  // PNG: IHDR right after the signature, its CRC made to match again.
  std::vector<uint8_t> png = ReadBytes(dir / "a.png");
  ASSERT_GE(png.size(), 33u);
  ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  for (size_t at : {size_t{16}, size_t{20}}) {  // 1,000,000 x 1,000,000, big-endian
    png[at] = 0x00;
    png[at + 1] = 0x0F;
    png[at + 2] = 0x42;
    png[at + 3] = 0x40;
  }
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (int i = 0; i < 4; ++i)
    png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

  for (const auto& [label, file] :
       {std::pair{"jpeg", jpeg}, {"gif", gif}, {"bmp", bmp}, {"png", png}}) {
    core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
    ASSERT_FALSE(p) << label;
    EXPECT_EQ(p.error().code, ErrorCode::kPictureTooLarge) << label;
    EXPECT_GT(p.error().value, convert::kMaxSourcePixels) << label;
  }
  // The cap is the caller's to lower.
  DecodeOptions small;
  small.max_source_pixels = 63;
  core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / "a.jpg"), small);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().code, ErrorCode::kPictureTooLarge);
  EXPECT_EQ(p.error().value, 64u);
}

TEST(DecodeRefusalTest, DamagedAndForeignFilesAreUnreadable) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick(
      {"-size", "400x300", "plasma:", "-quality", "95", "JPEG:" + (dir / "a.jpg").string()}));
  ASSERT_TRUE(RunImageMagick({"-size", "40x30", "xc:red", "-type", "Palette", "-compress", "None",
                              "BMP3:" + (dir / "a.bmp").string()}));
  ASSERT_TRUE(RunImageMagick({"-size", "40x30", "xc:red", "PNG:" + (dir / "a.png").string()}));
  const std::vector<uint8_t> jpeg = ReadBytes(dir / "a.jpg");
  const std::vector<uint8_t> bmp = ReadBytes(dir / "a.bmp");
  const std::vector<uint8_t> png = ReadBytes(dir / "a.png");

  std::vector<uint8_t> bad_offset = bmp;
  core::WriteLe32(&bad_offset[10], 0x7FFFFFF0);
  std::vector<uint8_t> bad_depth = bmp;
  core::WriteLe16(&bad_depth[28], 7);
  std::vector<uint8_t> bad_png = png;
  bad_png[20] ^= 0x55;  // inside IHDR: its CRC no longer matches

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"text", Bytes("hello, this is not a picture\n")},
      {"truncated jpeg",
       std::vector<uint8_t>(jpeg.begin(),
                            jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))},
      {"jpeg header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200)},
      {"bmp headers only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60)},
      {"bmp pixel offset past the end", bad_offset},
      {"bmp depth 7", bad_depth},
      {"bmp signature only", Bytes("BM")},
      {"png crc", bad_png},
      {"svg", Bytes("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>")},
      {"ppm", Bytes("P3\n1 1\n255\n255 0 0\n")},
  };
  for (const auto& [label, file] : cases) {
    core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
    ASSERT_FALSE(p) << label;
    EXPECT_EQ(p.error().code, ErrorCode::kPictureUnreadable) << label;
  }
}

}  // namespace
}  // namespace bioslogo::testing
