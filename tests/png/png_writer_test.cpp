// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer: what libpng reads back from its files is the picture it was given.
#include "png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace bioslogo::png {
namespace {

using Bytes = std::vector<uint8_t>;

// The file read back by libpng as RGB rows, top line first; nothing when it is no PNG.
std::optional<Bytes> ReadBackRgb(const Bytes& file, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
  width = image.width;
  height = image.height;
  return rgb;
}

TEST(PngWriter, RgbAndPalettedPicturesReadBackAsGiven) {
  struct Case {
    const char* what;
    core::Result<Bytes> file;
    uint32_t width, height;
    Bytes rgb;  // the pixels read back, worked out by hand
  };
  const Case cases[] = {
      {"rgb 2 x 2",
       EncodeRgb({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}, 2, 2),
       2,
       2,
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}},
      {"paletted 3 x 1",
       EncodePaletted({1, 0, 2}, 3, 1, {0, 0, 0, 200, 100, 50, 255, 255, 255}),
       3,
       1,
       {200, 100, 50, 0, 0, 0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.file);
    uint32_t width = 0, height = 0;
    std::optional<Bytes> rgb = ReadBackRgb(*c.file, width, height);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(*rgb, c.rgb);
  }
}

TEST(PngWriter, RefusesPixelsOrColoursThatAreShort) {
  EXPECT_FALSE(EncodeRgb({1, 2, 3, 4, 5}, 2, 1));              // 6 bytes needed
  EXPECT_FALSE(EncodePaletted({0, 1}, 3, 1, {0, 0, 0}));       // 3 pixels needed
  EXPECT_FALSE(EncodePaletted({0}, 1, 1, {}));                 // no colour map
  EXPECT_FALSE(EncodePaletted({0}, 1, 1, Bytes(3 * 257, 0)));  // over 256 entries
}

}  // namespace
}  // namespace bioslogo::png
