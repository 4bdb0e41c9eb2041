// SPDX-License-Identifier: GPL-3.0-or-later
#include "biostool/pictures/sample_picture.h"

#include <cstring>

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/bitmap_geometry.h"
#include "preview/font8x16.h"

namespace bioslogo {
namespace {

using picture::BitmapRowStride;
using preview::Font8x16;
using preview::kFontGlyphHeight;

// Builds a 320 x 120 bitmap file in one zeroed buffer: headers, colour table, a gradient, then the
// lettering over it. The steps share the split of the palette at index 224: the gradient stays
// below it and the letters use the grays above. No input is read, so each call gives the same
// bytes.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 120;
constexpr uint32_t kPixelOffset = core::kColourTableAt + 256 * 4;

// Colours 0-223: a ramp from deep blue through purple to orange; 224-255: grays.
void FillPalette(uint8_t* table) {
  for (int i = 0; i < 256; ++i) {
    uint8_t* q = table + 4 * i;
    if (i < 224) {
      // Stretches 0-223 to 0-255. Index 0 gives blue 160, green 20, red 30; index 223 gives 40,
      // 150, 255.
      int t = i * 255 / 223;
      q[0] = static_cast<uint8_t>(160 - t * 120 / 255);  // blue
      q[1] = static_cast<uint8_t>(20 + t * 130 / 255);   // green
      q[2] = static_cast<uint8_t>(30 + t * 225 / 255);   // red
    } else {
      // Spreads 32 grays over the full range: index 224 is black, 255 is white.
      uint8_t v = static_cast<uint8_t>((i - 224) * 255 / 31);
      q[0] = q[1] = q[2] = v;
    }
    q[3] = 0;
  }
}

}  // namespace

std::vector<uint8_t> SamplePicture() {
  const uint32_t stride = BitmapRowStride(kWidth, 8);
  std::vector<uint8_t> file(kPixelOffset + stride * kHeight, 0);
  uint8_t* h = file.data();
  core::BitmapHeader header;
  header.type = core::kBitmapSignature;
  header.file_size = static_cast<uint32_t>(file.size());
  header.off_bits = kPixelOffset;
  header.info_size = core::kBitmapInfoHeaderBytes;
  header.width = kWidth;
  header.height = kHeight;
  header.planes = 1;
  header.bit_count = 8;
  header.size_image = stride * kHeight;
  header.x_pels_per_meter = header.y_pels_per_meter = 2835;
  (void)core::WriteBitmapHeader(file, header);  // the file holds the headers whole
  FillPalette(h + core::kColourTableAt);

  // Picture lines from the top; stored rows run bottom-up.
  auto pixel = [&](uint32_t x, uint32_t y) -> uint8_t& {
    return h[kPixelOffset + (kHeight - 1 - y) * stride + x];
  };
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // x covers 0-223 across the width and every eight lines shift it by one. The remainder keeps
      // the sum out of the grays: at x 319, y 8, 224 becomes 0.
      pixel(x, y) = static_cast<uint8_t>((x * 223 / (kWidth - 1) + y / 8) % 224);
    }
  }
  // The project's name in the font of the preview, four times its size, white with a dark
  // shadow, centred.
  constexpr char kName[] = "bioslogo";
  constexpr uint32_t kScale = 4;
  // Nine letters, without the terminating zero, of 32 pixels each: 288 wide, leaving 16 on the
  // left.
  constexpr uint32_t kTextWidth = (sizeof kName - 1) * 8 * kScale;
  constexpr uint32_t kLeft = (kWidth - kTextWidth) / 2;
  constexpr uint32_t kTop = (kHeight - kFontGlyphHeight * kScale) / 2;
  const auto& font = Font8x16();
  for (int layer = 0; layer < 2; ++layer) {
    // The shadow is drawn first, 3 pixels right and down, so that the white layer covers it.
    const uint32_t shift = layer == 0 ? 3 : 0;
    const uint8_t colour = layer == 0 ? 224 : 255;
    for (uint32_t c = 0; c < sizeof kName - 1; ++c) {
      const uint8_t* glyph = font.data() + static_cast<uint8_t>(kName[c]) * kFontGlyphHeight;
      for (uint32_t gy = 0; gy < kFontGlyphHeight * kScale; ++gy) {
        for (uint32_t gx = 0; gx < 8 * kScale; ++gx) {
          // Each glyph bit becomes a 4 x 4 block, with the highest bit leftmost: gx 0-3 test 0x80,
          // gx 28-31 test 0x01.
          if ((glyph[gy / kScale] & (0x80u >> (gx / kScale))) == 0) continue;
          uint32_t x = kLeft + c * 8 * kScale + gx + shift;
          uint32_t y = kTop + gy + shift;
          if (x < kWidth && y < kHeight) pixel(x, y) = colour;
        }
      }
    }
  }
  return file;
}

}  // namespace bioslogo
