// SPDX-License-Identifier: GPL-3.0-or-later
// biostool get end to end: it writes the bitmap that bioslogo /g writes, or a paletted PNG of the
// same pixels and colours, and keeps an existing file unless --force.
#include <png.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "biostool/biostool_get_info_test_support.h"
#include "support/biostool_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using nlohmann::json;
using namespace get_info_test;  // NOLINT(google-build-using-namespace)

// The picture of an 8-bit bitmap as RGB, top line first.
Bytes BitmapRgb(const Bytes& bmp) {
  // Fields of the bitmap's headers: byte 10 holds where the pixels start, 18 the width and 22 the
  // height.
  const uint32_t off = Le32(bmp, 10);
  const uint32_t width = Le32(bmp, 18);
  const uint32_t height = Le32(bmp, 22);
  // Each stored line is padded to a multiple of four bytes: a width of 37 gives 40.
  const uint32_t stride = (width + 3) / 4 * 4;
  Bytes rgb;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = bmp.at(off + (height - 1 - y) * stride + x);
      // The palette follows the 14-byte and 40-byte headers, with four bytes per colour: index 2
      // is at 62. Its bytes are blue, green, red, hence the reversed order in the next statement.
      const size_t q = 54 + 4 * size_t{v};
      rgb.insert(rgb.end(), {bmp.at(q + 2), bmp.at(q + 1), bmp.at(q)});
    }
  }
  return rgb;
}

// The defaults stand for a failed read: no size, no pixels and a colour type that no PNG has, so
// comparing with a real picture fails.
struct DecodedPng {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes rgb;
  int colour_type = -1;
};

// Reads the pixels through libpng's simplified interface, but takes the colour type from the raw
// file, because asking for RGB output hides whether the PNG had a palette.
DecodedPng DecodePng(const fs::path& path) {
  DecodedPng d;
  const Bytes file = ReadBytes(path);
  if (file.size() > 25) d.colour_type = file[25];  // the IHDR's colour type
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  // Set after the header is read, which fills in the file's own format, and before the buffer size
  // is computed from it: RGB takes three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means lines packed without gaps, the same layout that BitmapRgb produces, so
  // the two buffers can be compared directly.
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) d.rgb.clear();
  d.width = image.width;
  d.height = image.height;
  png_image_free(&image);
  return d;
}

TEST(BiostoolGet, WritesTheBitmapOfBioslogoOrAPalettedPng) {
  struct Case {
    const char* what;
    Bytes image;
  };
  // The cases vary what could upset the copy: placement, gray colours, lines that need padding (37
  // pixels) and a compressed source.
  const std::vector<Case> cases = {
      {"f0", Inserted(SampleImage(), SampleBitmap(), {})},
      {"a3", Inserted(SampleImage(), SampleBitmap(), {"--placement", "a3"})},
      {"gray, f41", Inserted(SampleImage(), SampleBitmap(), {"--gray", "--placement", "f41"})},
      {"odd width", Inserted(SampleImage(), PlainBitmap(37, 11).Bytes(), {})},
      {"RLE8", Inserted(SampleImage(), Rle8Bitmap(130, 40).Bytes(), {"--placement", "f2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image);
    ProcessResult legacy = RunBioslogo({"bios.bin", "legacy.bmp", "/g"}, dir.path(), "x");
    // The file written by bioslogo is the reference for all that follows, so the test stops here
    // if it is absent.
    ASSERT_TRUE(fs::exists(dir / "legacy.bmp")) << legacy.out;
    const Bytes expected = ReadBytes(dir / "legacy.bmp");

    // Both spellings of each extension are used, since its case must not affect the format chosen.
    // The names differ by case alone, so the directory must tell them apart, or the second get
    // would find an existing file.
    for (const char* out : {"logo.bmp", "LOGO.BMP", "logo.png", "Logo.PNG"}) {
      ProcessResult r = RunBiostool({"get", "bios.bin", out}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(ReadBytes(dir / "logo.bmp") == expected);
    EXPECT_TRUE(ReadBytes(dir / "LOGO.BMP") == expected);
    for (const char* png : {"logo.png", "Logo.PNG"}) {
      const DecodedPng d = DecodePng(dir / png);
      EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(d.width, Le32(expected, 18));
      EXPECT_EQ(d.height, Le32(expected, 22));
      EXPECT_TRUE(d.rgb == BitmapRgb(expected));
    }
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == c.image);
    // Capital letters sort before small ones in this list. Comparing all names also shows that get
    // leaves no temporary file behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"LOGO.BMP", "Logo.PNG", "bios.bin",
                                                       "legacy.bmp", "logo.bmp", "logo.png"}));
  }
}

TEST(BiostoolGet, ForceReplacesAnExistingFile) {
  ScratchDir dir;
  const Bytes image = Inserted(SampleImage(), SampleBitmap(), {});
  WriteBytes(dir / "bios.bin", image);
  ASSERT_EQ(RunBiostool({"get", "bios.bin", "fresh.bmp"}, dir.path()).exit_code, 0);
  // Written under a fresh name, this is the reference for what the forced runs must produce.
  const Bytes bitmap = ReadBytes(dir / "fresh.bmp");
  for (const char* name : {"old.bmp", "old.png"}) {
    SCOPED_TRACE(name);
    WriteBytes(dir / name, {'O', 'L', 'D'});
    ProcessResult kept = RunBiostool({"get", "bios.bin", name}, dir.path());
    EXPECT_EQ(kept.exit_code, 1);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.err, std::string(name) + " exists; --force replaces it\n");
    // The refusal must come before anything is written: the three old bytes are still there.
    EXPECT_EQ(ReadBytes(dir / name), (Bytes{'O', 'L', 'D'}));
    ProcessResult forced = RunBiostool({"get", "--force", "bios.bin", name}, dir.path());
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(forced.out, "");
    EXPECT_EQ(forced.err, "");
  }
  EXPECT_TRUE(ReadBytes(dir / "old.bmp") == bitmap);
  // The PNG is compared by its decoded pixels with the bitmap's, as the two files differ in
  // format.
  EXPECT_TRUE(DecodePng(dir / "old.png").rgb == BitmapRgb(bitmap));
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"bios.bin", "fresh.bmp", "old.bmp", "old.png"}));
}

}  // namespace
}  // namespace bioslogo::testing
