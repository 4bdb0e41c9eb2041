// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/bitmap_layout.h"

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/bitmap_geometry.h"

namespace bioslogo::picture {

// Turns header fields into checked offsets and lengthens a short bitmap to match them. PictureEnd
// and PadToPicture rely on the bounds that ReadBitmapLayout sets. The table sum is 64-bit, as 4 x
// 0x40000000 would wrap to 0 in 32 bits.
bool ColourTableFits(uint32_t entries, uint32_t off_bits) {
  return uint64_t{core::kColourTableAt} + 4 * uint64_t{entries} <= off_bits;
}

std::optional<BitmapLayout> ReadBitmapLayout(std::span<const uint8_t> bitmap) {
  const core::Result<core::BitmapHeader> header = core::ParseBitmapHeader(bitmap);
  if (!header) return std::nullopt;
  BitmapLayout layout;
  layout.off_bits = header->off_bits;
  if (layout.off_bits < core::kBitmapHeadersBytes || layout.off_bits > bitmap.size()) {
    return std::nullopt;
  }
  if (header->bit_count != 8) return std::nullopt;
  if (header->width > core::kMaxBitmapWidth || header->height > core::kMaxBitmapHeight) {
    return std::nullopt;
  }
  // The full 32-bit sizes passed the limits above, so the low halves lose nothing.
  layout.width = header->low_width;
  layout.height = header->low_height;
  layout.stride = BitmapRowStride(layout.width, 8);
  layout.colours = ColourTableEntries(header->clr_used);
  if (!ColourTableFits(layout.colours, layout.off_bits)) return std::nullopt;
  return layout;
}

size_t PictureEnd(const BitmapLayout& layout) {
  // Without this, height - 1 would wrap for a height of 0.
  if (layout.width == 0 || layout.height == 0) return layout.off_bits;
  // The last row's padding is left out: width 5, height 2 and stride 8 end at off_bits + 13.
  return PixelOffset(layout, layout.height - 1, layout.width);
}

void PadToPicture(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  size_t end = PictureEnd(layout);
  if (bitmap.size() < end) bitmap.resize(end, 0);
}

}  // namespace bioslogo::picture
