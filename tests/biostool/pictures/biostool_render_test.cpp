// SPDX-License-Identifier: GPL-3.0-or-later
// biostool render end to end: the PNG holds the frame that the preview leaves.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

#include "support/biostool_fixture.h"
#include "support/logo_data_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

// The PNG as 8-bit RGB; empty when it does not decode as a 640 x 480 picture.
std::vector<uint8_t> DecodePng(const fs::path& path) {
  // libpng's simplified reader needs a zeroed structure with its version set before the first
  // call, which reads the header.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The header read fills in the file's own format. Setting RGB afterwards makes libpng expand the
  // palette, and it must come before PNG_IMAGE_SIZE, which counts the bytes by format: 640 x 480 x
  // 3 = 921,600.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // The size is tested first, so a picture of another size is not decoded. png_image_free then
  // releases what the unfinished read still holds.
  bool ok = image.width == 640 && image.height == 480 &&
            png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok ? rgb : std::vector<uint8_t>{};
}

TEST(BiostoolRenderTest, WritesTheFinalFrameAsPng) {
  ScratchDir dir;
  LogoRecipe recipe;
  recipe.placement = 0x0041;
  recipe.width = 21;
  recipe.height = 13;
  WriteBytes(dir / "logo.dat", BuildLogoData(recipe));
  ProcessOptions o;
  o.cwd = dir.path();
  // BIOS.BIN is not a file here, as the directory listing below shows.
  ProcessResult r =
      RunProcess(BiostoolBinary(), {"render", "logo.dat", "frame.png", "BIOS.BIN"}, o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"frame.png", "logo.dat"}));

  // 467 is 480 - 13, the row from which the 13 rows of the logo reach the bottom of the screen.
  Frame indices = ExpectedFrame(recipe, {0, 467, true});
  auto colours = StandardColours();
  std::vector<uint8_t> expected;
  for (uint8_t i : indices) {
    // Integer division drops the two low bits, as on a screen with 6 bits per component: 255
    // becomes 252 and 30 becomes 28.
    for (uint8_t component : colours[i]) expected.push_back(component / 4 * 4);
  }
  std::vector<uint8_t> rgb = DecodePng(dir / "frame.png");
  // A failed decode gives an empty vector and stops here. The pixels are compared inside
  // EXPECT_TRUE so that a mismatch does not print the vectors.
  ASSERT_EQ(rgb.size(), expected.size());
  EXPECT_TRUE(rgb == expected);
}

// A BIOS image is drawn as its logo data is: the same pixels, in one step.
TEST(BiostoolRenderTest, AnImageGivesThePixelsOfItsLogoData) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  WriteBytes(dir / "logo.bmp", SampleBitmap());
  ASSERT_EQ(
      RunBiostool({"insert", "bios.bin", "logo.bmp", "--placement", "f31"}, dir.path()).exit_code,
      0);
  // The logo data is taken from the image after the insertion, so both inputs of the loop hold the
  // same logo.
  ASSERT_EQ(RunBiostool({"get", "bios.bin", "logo.dat", "--raw"}, dir.path()).exit_code, 0);
  for (const char* input : {"bios.bin", "logo.dat"}) {
    ProcessResult r = RunBiostool({"render", input, std::string(input) + ".png"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
  }
  const std::vector<uint8_t> of_image = DecodePng(dir / "bios.bin.png");
  // Two failed decodes would both be empty and compare equal, so the first is checked before the
  // comparison.
  ASSERT_FALSE(of_image.empty());
  EXPECT_TRUE(of_image == DecodePng(dir / "logo.dat.png"));
  // Not a black screen: the logo is drawn.
  EXPECT_NE(std::count(of_image.begin(), of_image.end(), 0), static_cast<long>(of_image.size()));
}

TEST(BiostoolRenderTest, WritesNothingForLogoDataItCannotShow) {
  ScratchDir dir;
  LogoRecipe recipe;
  recipe.bit_count = 24;
  WriteBytes(dir / "deep.dat", BuildLogoData(recipe));
  // The output exists already and both cases pass --force, so its unchanged bytes show that a
  // failing render leaves the old file alone even when it may replace it.
  WriteBytes(dir / "old.png", {1, 2, 3});
  ProcessOptions o;
  o.cwd = dir.path();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"render", "deep.dat", "old.png", "BIOS.BIN", "--force"},
       "BIOS.BIN: the logo has 24 bits per pixel; only an 8-bit logo can be shown\n"},
      {{"render", "missing.dat", "old.png", "--force"}, "missing.dat: there is no such file\n"},
  };
  for (const Case& c : cases) {
    ProcessResult r = RunProcess(BiostoolBinary(), c.args, o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"deep.dat", "old.png"}));
    EXPECT_EQ(ReadBytes(dir / "old.png"), (std::vector<uint8_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace bioslogo::testing
