// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding pictures of every kind into the logo box: formats and depths, bitmaps, HEIF and AVIF,
// and colour profiles turned into sRGB.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "convert/bitmap_writer.h"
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

// Makes small pictures with ImageMagick, the vips tool or byte builders, decodes them and compares
// chosen pixels with known colours. The parameterised tests share one path: a case gives the
// source arguments and a FORMAT:name output, the picture is written into a scratch directory, read
// back as bytes and passed to DecodePicture. Colour cases may also embed a profile built here byte
// by byte. The remaining tests cover bitmaps made in memory, HEIF and AVIF, and CMYK with and
// without a profile. Tolerances depend on how much the format or the colour conversion loses.
constexpr int kWidth = 64;
// The two-colour source, the size checks and the sample points repeat these sizes as plain
// numbers, so a change here has to be made there too.
constexpr int kHeight = 48;

// ---- formats and depths ----

enum class Source { kQuadrants, kTwoColours };

// One file format to try. A tolerance of 0 is for cases whose colours must survive exactly; JPEG
// and lossy WebP get room for their compression, and CMYK the most because its black comes back as
// a gray.
struct FormatCase {
  const char* label;
  Source source;
  std::vector<std::string> options;  // ImageMagick's, before the output
  std::string output;                // FORMAT:name
  int tolerance;
  // 0 marks a case that is not a BMP, and the header check is then skipped, so a BMP case that
  // leaves it out loses that check.
  uint16_t bmp_bits = 0;  // for BMP files: the depth and compression the fixture must have
  uint32_t bmp_compression = 0;
};

class DecodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormatTest, GivesTheColoursOfTheSource) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const FormatCase& c = GetParam();
  ScratchDir dir;
  // The two-colour source is white with a black rectangle over columns 32 to 63, so the left half
  // stays white. It serves formats that cannot hold the quadrants' colours, such as 1-bit and
  // gray.
  std::vector<std::string> args =
      c.source == Source::kQuadrants
          ? QuadrantsSource(kWidth, kHeight)
          : std::vector<std::string>{
                "-size", "64x48", "xc:white", "-fill", "black", "-draw", "rectangle 32,0 63,47"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // Splits the output at the colon: "PNG24:a.png" gives the name "a.png" and the prefix "PNG24:",
  // and the directory goes between them. ImageMagick takes the prefix as the format to write,
  // whatever the file extension says.
  const std::string name = c.output.substr(c.output.find(':') + 1);
  args.push_back(c.output.substr(0, c.output.find(':') + 1) + (dir / name).string());
  ASSERT_TRUE(RunImageMagick(args));
  const std::vector<uint8_t> file = ReadBytes(dir / name);
  // ImageMagick may choose another depth than the options suggest. Without this check a case could
  // pass while testing a kind of bitmap other than the one its label names.
  if (c.bmp_bits != 0) {
    // The compression field is four bytes at offset 30, so 34 bytes must be there before the
    // reads.
    ASSERT_GE(file.size(), 34u);
    ASSERT_EQ(core::ReadLe16(&file[28]), c.bmp_bits) << "the fixture has another depth";
    ASSERT_EQ(core::ReadLe32(&file[30]), c.bmp_compression);
  }

  core::Result<convert::RgbaPicture> p = DecodePicture(file, {});
  ASSERT_TRUE(p) << core::ErrorName(p.error().code);
  // 64 x 48 lies inside the default logo box and the decoder does not enlarge, so the size must
  // come back unchanged.
  EXPECT_EQ(p->width, 64u);
  EXPECT_EQ(p->height, 48u);
  if (c.source == Source::kQuadrants) {
    // The points are the middles of the four 32 x 24 quadrants, as far as possible from the edges
    // where lossy formats blend colours.
    ExpectNear(PixelAt(*p, 16, 12), {255, 0, 0}, c.tolerance, "red quadrant");
    ExpectNear(PixelAt(*p, 48, 12), {0, 0, 255}, c.tolerance, "blue quadrant");
    ExpectNear(PixelAt(*p, 16, 36), {255, 255, 255}, c.tolerance, "white quadrant");
    ExpectNear(PixelAt(*p, 48, 36), {0, 0, 0}, c.tolerance, "black quadrant");
  } else {
    ExpectNear(PixelAt(*p, 16, 24), {255, 255, 255}, c.tolerance, "white half");
    ExpectNear(PixelAt(*p, 48, 24), {0, 0, 0}, c.tolerance, "black half");
  }
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. ASSERT stops
  // at the first wrong one instead of reporting up to 3072 failures.
  for (size_t i = 3; i < p->rgba.size(); i += 4) ASSERT_EQ(p->rgba[i], 255);
}

// The labels become test names through the function at the end, so they must be unique and hold
// only letters, digits and underscores. In the BMP rows the last two numbers are the expected
// depth and compression, after the tolerance.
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
  // Three palette entries of three bytes: 0 is red, 1 blue, 2 white. The rows are red, blue, white
  // and then white, blue, red, so a picture decoded upside down shows white at the top left. A
  // width of 3 also makes the file's rows need padding, since BMP rows end on a multiple of four
  // bytes.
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
  // The top line changes colour between its halves and the bottom line is white, so swapped lines
  // or a run of the wrong length shows up at these points.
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
    // vips picks the encoder from the extension of the target, so one "copy" command serves both
    // formats.
    ProcessResult r = RunProcess(vips, {"copy", (dir / "a.png").string(), (dir / name).string()});
    // A libvips can be installed without an encoder for one of the formats. That says nothing
    // about the decoder, so it is reported as a missing tool, with the tool's own error text.
    if (r.exit_code != 0) {
      BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("libvips cannot write " << name << ": " << r.err);
    }
    core::Result<convert::RgbaPicture> p = DecodePicture(ReadBytes(dir / name), {});
    ASSERT_TRUE(p) << name << ": " << core::ErrorName(p.error().code);
    EXPECT_EQ(p->width, 64u);
    EXPECT_EQ(p->height, 48u);
    // The wide tolerance allows for lossy encoding. Two opposite quadrants are enough to tell the
    // picture from a blank or turned one.
    ExpectNear(PixelAt(*p, 16, 12), {255, 0, 0}, 48, name);
    ExpectNear(PixelAt(*p, 48, 36), {0, 0, 0}, 48, name);
  }
}

// ---- colours ----

// A Display P3 profile as phones write them (ICC version 2, display class): the P3
// primaries adapted to D50, the D50 white and the sRGB tone curve as a table of 1024 steps.
std::vector<uint8_t> DisplayP3Profile() {
  // ICC profiles store their numbers big-endian, whatever the machine, so the highest byte goes
  // out first.
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto text = [](std::vector<uint8_t>& out, const char* four) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
  };
  // ICC's signed fixed-point number with 16 fraction bits: 1.0 becomes 0x00010000. A negative
  // value goes through int32_t first to keep its two's complement form: -0.001050 x 65536 rounds
  // to -69, written as 0xFFFFFFBB.
  auto fixed = [&](std::vector<uint8_t>& out, double v) {
    be32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
  };
  // An XYZ tag body is 20 bytes: the type, four reserved zero bytes and three fixed-point numbers.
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
  // Dividing by 1023 makes the last entry exactly 1.0, stored as 65535. Entries 0 to 41 fall on
  // the straight part of the sRGB curve (41 / 1023 = 0.0401), and the power part starts at 42. The
  // body is 12 + 2 x 1024 = 2060 bytes.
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
  // The count includes the closing zero, so it is 11 for the ten letters.
  be32(desc, static_cast<uint32_t>(name.size() + 1));
  desc.insert(desc.end(), name.begin(), name.end());
  // Zero bytes for the closing zero of the name, then the empty Unicode part (8) and the empty
  // Macintosh part (3 + 67), which a version 2 description must carry even when unused. The body
  // is 101 bytes long.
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
  // Offsets in the tag table count from the start of the profile. The data begins after the
  // 128-byte header, the 4-byte tag count and eight 12-byte entries, that is at 228. The + 2
  // stands for the green and blue curves, which have entries but no data of their own.
  const uint32_t first = 128 + 4 + 12 * static_cast<uint32_t>(tags.size() + 2);
  uint32_t curve_at = 0;
  for (const auto& [sig, body] : tags) {
    // The offset must be taken before the body is appended. The description lands at 228, the
    // white point at 332.
    const uint32_t at = first + static_cast<uint32_t>(data.size());
    if (std::string(sig) == "rTRC") curve_at = at;
    text(table, sig);
    be32(table, at);
    be32(table, static_cast<uint32_t>(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    // Tag data has to start on a multiple of four, so the body is padded, while the table keeps
    // the true length: 101 for the description, which takes up 104.
    data.resize((data.size() + 3) / 4 * 4, 0);
  }
  // Green and blue use the same tone curve as red, so their entries repeat its offset and length
  // instead of storing the 2060 bytes again. This has to follow the loop that sets curve_at.
  for (const char* sig : shared_curve) {
    text(table, sig);
    be32(table, curve_at);
    be32(table, static_cast<uint32_t>(curve.size()));
  }
  std::vector<uint8_t> profile;
  // The header opens with the size of the whole profile: 132 + 96 + 2244 = 2472 bytes. It can be
  // written because the table and the data are already complete.
  be32(profile, 128 + 4 + static_cast<uint32_t>(table.size() + data.size()));
  be32(profile, 0);
  be32(profile, 0x02100000);
  text(profile, "mntr");
  text(profile, "RGB ");
  text(profile, "XYZ ");
  // The six fields so far fill 24 bytes. The zeros up to 36 put the "acsp" signature at the place
  // where ICC readers look for it.
  profile.resize(36, 0);
  text(profile, "acsp");
  // Moves on to offset 68, where the header holds the D50 white point as three fixed-point
  // numbers.
  profile.resize(68, 0);
  fixed(profile, 0.9642);
  fixed(profile, 1.0);
  fixed(profile, 0.8249);
  profile.resize(128, 0);
  be32(profile, static_cast<uint32_t>(tags.size() + 2));
  // The table must come straight before the data, as the offsets were worked out for this order.
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

// One source colour and what it must look like in sRGB. For the plain CMYK rows the formula is
// (255 - ink) x (255 - black) / 255: cmyk(0,124,184,130) gives 125, 64.2 and 34.8, so {125, 64,
// 35}.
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
    // The source has no profile yet, so ImageMagick attaches this one without converting the
    // pixels. The stored numbers stay 200, 100, 50 and now mean Display P3, which is why the
    // expected sRGB colour differs.
    args.insert(args.end(), {"-profile", (dir / "p3.icc").string()});
  }
  const std::string name = c.output.substr(c.output.find(':') + 1);
  args.push_back(c.output.substr(0, c.output.find(':') + 1) + (dir / name).string());
  ASSERT_TRUE(RunImageMagick(args));
  core::Result<convert::RgbaPicture> picture = DecodePicture(ReadBytes(dir / name), {});
  ASSERT_TRUE(picture) << core::ErrorName(picture.error().code);
  // The picture is one flat colour, so any pixel would do. The tolerance of 2 covers JPEG rounding
  // and small differences between colour engines, yet is far less than the shift a skipped profile
  // would leave.
  ExpectNear(PixelAt(*picture, 8, 8), c.srgb, 2, c.label);
}

// The case beyond sRGB has a colour that sRGB cannot show: its red would fall below zero and is
// held at 0. The last case, without a profile, must keep its numbers.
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

// A CMYK JPEG with an embedded CMYK profile (libvips's own, written by its icc_export) comes
// back through that profile: rgb(90, 140, 110) made CMYK and back is (86, 140, 110) (vips
// icc_transform), where the plain formula on its inks gives (79, 179, 81).
TEST(DecodeCmykTest, AProfileOfACmykJpegIsUsed) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  const fs::path vips = "/usr/bin/vips";
  if (!fs::exists(vips)) {
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("vips (libvips-tools) is missing: skipping the test");
  }
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick(
      {"-size", "16x16", "xc:rgb(90,140,110)", "PNG24:" + (dir / "s.png").string()}));
  // The text in brackets after the file name is libvips's way to pass save options. Quality 100
  // keeps the JPEG loss small enough for the tight tolerance below.
  const ProcessResult r =
      RunProcess(vips, {"icc_export", (dir / "s.png").string(),
                        (dir / "c.jpg").string() + "[Q=100]", "--output-profile", "cmyk"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  core::Result<convert::RgbaPicture> picture = DecodePicture(ReadBytes(dir / "c.jpg"), {});
  ASSERT_TRUE(picture) << core::ErrorName(picture.error().code);
  // The tolerance of 3 keeps the two paths apart: the plain formula would miss green by 39 and
  // blue by 29.
  ExpectNear(PixelAt(*picture, 8, 8), {86, 140, 110}, 3, "through the profile");
}

// CMYK without a profile by the plain formula, each colour rounded to the nearest value: a
// fraction of one half and more rounds up. cmyk(20, 0, 10, 20) in a lossless TIFF gives
// 235 x 235 / 255 = 216.57, 255 x 235 / 255 = 235 and 245 x 235 / 255 = 225.78.
TEST(DecodeCmykTest, PlainCmykRoundsToTheNearest) {
  BIOSLOGO_REQUIRE_IMAGEMAGICK();
  ScratchDir dir;
  ASSERT_TRUE(RunImageMagick(
      {"-size", "4x4", "xc:cmyk(20,0,10,20)", "-depth", "8", "TIFF:" + (dir / "c.tif").string()}));
  core::Result<convert::RgbaPicture> picture = DecodePicture(ReadBytes(dir / "c.tif"), {});
  ASSERT_TRUE(picture) << core::ErrorName(picture.error().code);
  const PixelRgb p = PixelAt(*picture, 2, 2);
  // Exact comparison matters here. Cutting instead of rounding would give 216 for red and 225 for
  // blue, each off by one, which even a tolerance of 1 would let through. Green is a whole number
  // and comes out the same either way.
  EXPECT_EQ(p.r, 217);
  EXPECT_EQ(p.g, 235);
  EXPECT_EQ(p.b, 226);
}

}  // namespace
}  // namespace bioslogo::testing
