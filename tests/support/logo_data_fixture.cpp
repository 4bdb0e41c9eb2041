// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/logo_data_fixture.h"

#include <algorithm>
#include <sstream>

#include "picture/bitmap_geometry.h"
#include "preview/font8x16.h"

namespace bioslogo::testing {

using picture::BitmapRowStride;
using preview::Font8x16;

// Builds the logo bytes that a test feeds in and, separately, the 640 x 480 frame of colour
// indices that should come out. Both sides take their pixels from the same recipe and fall back to
// StandardPixel, so a mismatch points at the code under test. BuildLogoData stores the picture
// lines bottom-up after the header and colour table; ExpectedFrame works from the same stored
// order to tell which pixels a short file still holds. FrameDifference then compares the two
// frames.
std::vector<std::array<uint8_t, 3>> StandardColours() {
  std::vector<std::array<uint8_t, 3>> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(i),
                                       static_cast<uint8_t>((i * 3) & 0xFF), 128};
  }
  colours[kStandardBlack] = {0, 0, 0};
  colours[kStandardWhite] = {255, 255, 255};
  return colours;
}

// Each line shifts the pattern by two, so a row drawn one line off shows up: (199, 1) gives 10 +
// 201 % 200 = 11, while (199, 0) gives 209.
uint8_t StandardPixel(int x, int line) {
  return static_cast<uint8_t>(10 + (x + 2 * line) % 200);
}

// Low byte first. The vector must already reach past at + 1, since nothing here grows it or checks
// the index.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutDword(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  PutWord(bytes, at, static_cast<uint16_t>(value));
  PutWord(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// 54 is the 14-byte file header plus the 40-byte info header. An empty table counts as 256
// entries, giving 54 + 1024 = 1078; BuildLogoData makes the same substitution, and the two must
// agree.
uint32_t PixelOffset(const LogoRecipe& recipe) {
  size_t entries = recipe.colours.empty() ? 256 : recipe.colours.size();
  return static_cast<uint32_t>(54 + 4 * entries);
}

std::vector<uint8_t> BuildLogoData(const LogoRecipe& recipe) {
  auto colours = recipe.colours.empty() ? StandardColours() : recipe.colours;
  auto pixel = recipe.pixel ? recipe.pixel : StandardPixel;
  uint32_t offset = PixelOffset(recipe);
  uint32_t stride = BitmapRowStride(static_cast<uint32_t>(recipe.width), recipe.bit_count);
  uint32_t image_size = stride * static_cast<uint32_t>(recipe.height);
  // The top line is stored last and ends without row padding, so it adds its width and not a
  // stride. With no lines the data ends at the offset, which also keeps height - 1 from going
  // negative.
  uint32_t length = recipe.height == 0
                        ? offset
                        : offset + static_cast<uint32_t>(recipe.height - 1) * stride +
                              static_cast<uint32_t>(recipe.width);

  std::vector<uint8_t> data(length, 0);
  PutWord(data, 0, recipe.placement);
  PutDword(data, 2, offset + image_size);
  PutDword(data, 10, offset);
  PutDword(data, 14, 40);
  PutDword(data, 18, static_cast<uint32_t>(recipe.width));
  PutDword(data, 22, static_cast<uint32_t>(recipe.height));
  PutWord(data, 26, 1);
  PutWord(data, 28, recipe.bit_count);
  PutDword(data, 34, image_size);
  // A count of 0 in this header field stands for the full 256 entries of an 8-bit bitmap.
  PutDword(data, 46, colours.size() == 256 ? 0 : static_cast<uint32_t>(colours.size()));
  for (size_t i = 0; i < colours.size(); ++i) {
    data[54 + 4 * i] = colours[i][2];
    data[54 + 4 * i + 1] = colours[i][1];
    data[54 + 4 * i + 2] = colours[i][0];
  }
  // Other depths keep zero bytes for their rows, because this loop writes one byte per pixel.
  if (recipe.bit_count == 8) {
    for (int line = 0; line < recipe.height; ++line) {
      size_t row = offset + static_cast<size_t>(recipe.height - 1 - line) * stride;
      for (int x = 0; x < recipe.width; ++x) data[row + static_cast<size_t>(x)] = pixel(x, line);
    }
  }
  return data;
}

namespace {

// Paints 16 glyphs of 8 x 16 from x = 42 * 8 = 336 to 463 and y = 396 to 411. Clear bits are
// painted black too, so the label covers any picture beneath it.
void DrawExpectedLabel(Frame& frame, uint8_t white, uint8_t black) {
  const std::string text = "Booting Progress";
  for (size_t i = 0; i < text.size(); ++i) {
    for (int line = 0; line < 16; ++line) {
      uint8_t bits = Font8x16()[static_cast<size_t>(static_cast<uint8_t>(text[i]) * 16 + line)];
      for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 of the loop tests 0x80, the leftmost pixel of the glyph row.
        int x = (42 + static_cast<int>(i)) * 8 + bit;
        frame[static_cast<size_t>((396 + line) * 640 + x)] = (bits & (0x80 >> bit)) ? white : black;
      }
    }
  }
}

}  // namespace

Frame ExpectedFrame(const LogoRecipe& recipe, const ExpectedScreen& e) {
  Frame frame(640 * 480, e.black);
  auto pixel = recipe.pixel ? recipe.pixel : StandardPixel;
  uint32_t stride = BitmapRowStride(static_cast<uint32_t>(recipe.width), 8);
  for (int line = 0; line < recipe.height; ++line) {
    int y = e.y + line;
    if (y < 0 || y >= 480) continue;
    for (int column = 0; column < recipe.width; ++column) {
      int x = e.x + column;
      if (x < 0 || x >= 640) continue;
      // Position of the pixel in the stored rows. As the top line is stored last, a small
      // pixel_bytes loses the top of the picture first, and lost pixels become index 0, not
      // e.black.
      uint64_t at =
          static_cast<uint64_t>(recipe.height - 1 - line) * stride + static_cast<uint64_t>(column);
      frame[static_cast<size_t>(y * 640 + x)] = at < e.pixel_bytes ? pixel(column, line) : 0;
    }
  }
  if (e.label) DrawExpectedLabel(frame, e.white, e.black);
  return frame;
}

std::string FrameDifference(const Frame& actual, const Frame& expected) {
  // Walks the length of `actual`, so `expected` must be at least as long.
  auto [a, b] = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (a == actual.end()) return "";
  size_t at = static_cast<size_t>(a - actual.begin());
  std::ostringstream s;
  s << "first difference at (" << at % 640 << ", " << at / 640 << "): " << int(*a) << " instead of "
    << int(*b);
  return s.str();
}

}  // namespace bioslogo::testing
