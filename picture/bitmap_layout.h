// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of an 8-bit Windows bitmap file as the picture steps read it: the 14-byte file
// header, the 40-byte info header, the colour table from offset 54 and the pixel rows from
// bfOffBits, stored bottom-up and padded to BitmapRowStride. The fields are read by
// core/bitmap_header.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bioslogo::picture {

// The picture of a bitmap that the conversion can take.
struct BitmapLayout {
  uint32_t off_bits = 0;  // bfOffBits: where the pixel rows start
  uint32_t width = 0;     // low 16 bits of biWidth
  uint32_t height = 0;    // low 16 bits of biHeight
  uint32_t stride = 0;    // BitmapRowStride(width, 8)
  uint32_t colours = 0;   // biClrUsed, or 256 when that is 0
};

// Colour-table entries that biClrUsed stands for.
inline uint32_t ColourTableEntries(uint32_t clr_used) {
  return clr_used == 0 ? 256u : clr_used;
}

// True when the colour table of `entries` RGBQUADs lies inside the prefix before off_bits.
bool ColourTableFits(uint32_t entries, uint32_t off_bits);

// The layout of a loaded bitmap, or nothing when the bitmap is not one the conversion can
// take: the prefix or the colour table does not lie inside the data, the depth is not 8
// bits, or the picture is larger than 640 x 480.
std::optional<BitmapLayout> ReadBitmapLayout(std::span<const uint8_t> bitmap);

// Offset of pixel x of stored row r.
inline size_t PixelOffset(const BitmapLayout& layout, uint32_t r, uint32_t x) {
  return size_t{layout.off_bits} + size_t{r} * layout.stride + x;
}

// Where the picture ends: right after the last pixel of the last stored row (the top line),
// or at off_bits for a picture without pixels.
size_t PictureEnd(const BitmapLayout& layout);

// Pads the loaded bitmap with zero bytes up to PictureEnd, so that every pixel can be read;
// the pixels a short file does not hold are 0.
void PadToPicture(std::vector<uint8_t>& bitmap, const BitmapLayout& layout);

}  // namespace bioslogo::picture
