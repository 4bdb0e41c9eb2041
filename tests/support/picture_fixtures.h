// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files for the conversion tests, made at test time by ImageMagick (Debian's
// convert-im6.q16) in a scratch directory, and small bitmaps written by hand where no tool
// writes them (RLE4). Tests that need ImageMagick skip when it is not installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture.h"
#include "support/test_support.h"

namespace bioslogo::testing {

fs::path ImageMagickBinary();

#define BIOSLOGO_REQUIRE_IMAGEMAGICK()                                    \
  do {                                                                    \
    if (!fs::exists(::bioslogo::testing::ImageMagickBinary())) {          \
      BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(                                 \
          "convert-im6.q16 is not installed: skipping the picture test"); \
    }                                                                     \
  } while (0)

// Runs ImageMagick with these arguments; true when it succeeded.
bool RunImageMagick(const std::vector<std::string>& args);

// The four-colour test card: a width x height picture of quadrants, red top left, blue top
// right, white bottom left, black bottom right; ImageMagick's arguments that draw it.
std::vector<std::string> QuadrantsSource(int width, int height);

// The colour of a pixel of a decoded picture.
struct PixelRgb {
  int r = 0, g = 0, b = 0;
};
PixelRgb PixelAt(const convert::RgbaPicture& picture, uint32_t x, uint32_t y);

// An RLE4 bitmap of 8 x 2 pixels: the top line four red, four blue; the bottom line eight
// white, from a table of black, red, blue and white.
std::vector<uint8_t> Rle4Bitmap();

// A picture of the given size whose colours change smoothly (many colours).
convert::RgbaPicture GradientPicture(uint32_t width, uint32_t height);

// The colour table of an 8-bit bitmap file as red, green, blue triples.
std::vector<PixelRgb> BitmapTable(const std::vector<uint8_t>& bmp);

}  // namespace bioslogo::testing
