// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding pictures into the logo box by its rules: transparency over black, the size rules
// and the upright turn, and the refusal of damaged, foreign and giant files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/convert_decode_test_support.h"
#include "convert/decode.h"
#include "core/byte_order.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using convert::DecodeOptions;
using convert::DecodePicture;
using core::ErrorCode;
using namespace decode_test;  // NOLINT(google-build-using-namespace)

// ---- transparency ----

struct AlphaCase {
  const char* label;
  std::string colour;  // ImageMagick's colour of the whole picture
  // The part up to the colon is ImageMagick's format prefix and the rest is the file name:
  // "PNG32:a.png" writes a.png with that encoder.
  std::string output;
  PixelRgb expected;
  // Largest difference allowed in each channel: 0 demands exact values, 8 leaves room for lossy
  // WebP.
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
  // Blending must leave the result opaque. Pixel 55 is column 15 of row 2 in rows of 20 pixels,
  // and its alpha is byte 4 * 55 + 3 = 223.
  EXPECT_EQ(p->rgba[4 * 55 + 3], 255);
}

// The expected channel is the colour times its alpha: 255 * 0.5 = 127.5 gives 128 and 255 * 0.25 =
// 63.75 gives 64, while alpha 0 gives black whatever colour is stored under it.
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
  // Empty braces take the default box, which the expected sizes put at 640x480.
  convert::Box box;
  uint32_t want_width, want_height;
};

// The suite below registers the parameterised tests as Sizes/DecodeSizeTest, so the plain TEST
// further down can use the name DecodeSizeTest without this fixture.
class DecodeSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DecodeSizeTest, FitsTheBoxKeepingTheAspectAndNeverEnlarges) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const SizeCase& c = GetParam();
  // The arithmetic is checked on its own first, which tells a wrong rule from a decoder that does
  // not follow it.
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

// The smaller of the two ratios sets the scale. 600x1200 has 640/600 = 1.07 and 480/1200 = 0.4, so
// it becomes 240x480; 3000x10 has 640/3000 = 0.213, which leaves 2.13, that is 2 rows. 200x100 has
// only ratios above 1 and stays as it is.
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
  // The turn makes 400x800 of 800x400, and 480/800 = 0.6 then gives 240x480. A tag that is ignored
  // would show as 640x320.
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
  // A JPEG frame header is the marker (C0 baseline, C2 progressive), two length bytes, one
  // precision byte, then the height at +5 and the width at +7. The bound on i keeps the last byte
  // written, i + 8, inside the file.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      core::WriteLe16(&jpeg[i + 5], 0x60EA);  // 60000 x 60000, big-endian
      core::WriteLe16(&jpeg[i + 7], 0x60EA);
      patched = true;
      break;
    }
  }
  // With no frame header found the file would still be a valid 8x8 picture, and its refusal could
  // not be expected.
  ASSERT_TRUE(patched);
  std::vector<uint8_t> gif = ReadBytes(dir / "a.gif");
  ASSERT_GE(gif.size(), 10u);
  // The logical screen and the frame's descriptor, which follows the two-entry colour table
  // and the control extension.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  // 13 bytes of signature and logical screen, 6 of two RGB entries and 8 of the control extension
  // put the descriptor at 27. The asserts check its 0x2C marker and its width of 8, so a fixture
  // laid out otherwise stops here instead of being patched in the wrong place.
  const size_t descriptor = 13 + 6 + 8;
  ASSERT_GT(gif.size(), descriptor + 9);
  ASSERT_EQ(gif[descriptor], 0x2C);
  ASSERT_EQ(core::ReadLe16(&gif[descriptor + 5]), 8);
  gif[descriptor + 5] = gif[descriptor + 6] = gif[descriptor + 7] = gif[descriptor + 8] = 0xFF;
  std::vector<uint8_t> bmp = ReadBytes(dir / "a.bmp");
  ASSERT_GE(bmp.size(), 26u);
  // The width is at 18 and the height at 22. Their product is 2^40, which wraps to 0 in 32 bits,
  // so the pixel count has to be made in 64 bits to be refused.
  core::WriteLe32(&bmp[18], 1u << 20);
  core::WriteLe32(&bmp[22], 1u << 20);

  // PNG: IHDR right after the signature, its CRC made to match again.
  std::vector<uint8_t> png = ReadBytes(dir / "a.png");
  // 33 bytes are the signature (8), the chunk's length (4), its type (4), its data (13) and its
  // CRC (4).
  ASSERT_GE(png.size(), 33u);
  ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  for (size_t at : {size_t{16}, size_t{20}}) {  // 1,000,000 x 1,000,000, big-endian
    png[at] = 0x00;
    png[at + 1] = 0x0F;
    png[at + 2] = 0x42;
    png[at + 3] = 0x40;
  }
  // The CRC covers the type and the data, 17 bytes from offset 12, and is stored big-endian at 29.
  // Left stale it would make the file a damaged one, which is refused with another code.
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (int i = 0; i < 4; ++i)
    png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

  for (const auto& [label, file] :
       {std::pair{"jpeg", jpeg}, {"gif", gif}, {"bmp", bmp}, {"png", png}}) {
    core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
    ASSERT_FALSE(p) << label;
    EXPECT_EQ(p.error().code, ErrorCode::kPictureTooLarge) << label;
    // The error carries the declared number of pixels, 3,600,000,000 for the JPEG, not the length
    // of a side.
    EXPECT_GT(p.error().value, convert::kMaxSourcePixels) << label;
  }
}

TEST(DecodeRefusalTest, TheCallerLowersTheCapOnSourcePixels) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick({"-size", "8x8", "xc:red", "JPEG:" + (dir / "a.jpg").string()}));
  // The cap is the caller's to lower.
  DecodeOptions small;
  // One below the 8 * 8 = 64 pixels of the source, the closest cap that still refuses it; the
  // error then reports the 64, not the cap.
  small.max_source_pixels = 63;
  core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / "a.jpg"), small);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().code, ErrorCode::kPictureTooLarge);
  EXPECT_EQ(p.error().value, 64u);
}

// A damaged file of a kind that is read is unreadable; a file of any other kind, whatever
// libvips or the libraries behind it could make of it, is refused by its first bytes.
TEST(DecodeRefusalTest, DamagedFilesAreUnreadableAndForeignKindsRefused) {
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

  const ErrorCode kDamaged = ErrorCode::kPictureUnreadable;
  const ErrorCode kForeign = ErrorCode::kPictureKind;
  const std::vector<std::tuple<std::string, std::vector<uint8_t>, ErrorCode>> cases = {
      {"empty", {}, kForeign},
      {"text", Bytes("hello, this is not a picture\n"), kForeign},
      {"truncated jpeg",
       std::vector<uint8_t>(jpeg.begin(),
                            jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
       kDamaged},
      {"jpeg header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200), kDamaged},
      {"bmp headers only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60), kDamaged},
      {"bmp pixel offset past the end", bad_offset, kDamaged},
      {"bmp depth 7", bad_depth, kDamaged},
      {"bmp signature only", Bytes("BM"), kDamaged},
      {"png crc", bad_png, kDamaged},
      {"svg", Bytes("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"), kForeign},
      {"ppm", Bytes("P3\n1 1\n255\n255 0 0\n"), kForeign},
      {"pdf", Bytes("%PDF-1.4\n"), kForeign},
      {"pcx", Bytes("\x0A\x05\x01\x08"), kForeign},
  };
  for (const auto& [label, file, code] : cases) {
    core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
    ASSERT_FALSE(p) << label;
    EXPECT_EQ(p.error().code, code) << label;
  }
}

}  // namespace
}  // namespace bioslogo::testing
