#include "picture/bitmap_layout.h"

#include "lzh/header.h"
#include "picture/bitmap_geometry.h"

namespace bioslogo {

bool ColourTableFits(uint32_t entries, uint32_t off_bits) {
  return uint64_t{kBitmapHeadersBytes} + 4 * uint64_t{entries} <= off_bits;
}

std::optional<BitmapLayout> ReadBitmapLayout(const std::vector<uint8_t>& bitmap) {
  if (bitmap.size() < kBitmapHeadersBytes) return std::nullopt;
  const uint8_t* p = bitmap.data();
  BitmapLayout layout;
  layout.off_bits = ReadLe32(p + kBfOffBits);
  if (layout.off_bits < kBitmapHeadersBytes || layout.off_bits > bitmap.size()) {
    return std::nullopt;
  }
  if (ReadLe16(p + kBiBitCount) != 8) return std::nullopt;
  uint32_t width = ReadLe32(p + kBiWidth);
  uint32_t height = ReadLe32(p + kBiHeight);
  if (width > kMaxBitmapWidth || height > kMaxBitmapHeight) return std::nullopt;
  layout.width = width & 0xFFFF;
  layout.height = height & 0xFFFF;
  layout.stride = BitmapRowStride(layout.width, 8);
  layout.colours = ColourTableEntries(ReadLe32(p + kBiClrUsed));
  if (!ColourTableFits(layout.colours, layout.off_bits)) return std::nullopt;
  return layout;
}

size_t PictureEnd(const BitmapLayout& layout) {
  if (layout.width == 0 || layout.height == 0) return layout.off_bits;
  return PixelOffset(layout, layout.height - 1, layout.width);
}

void PadToPicture(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  size_t end = PictureEnd(layout);
  if (bitmap.size() < end) bitmap.resize(end, 0);
}

}  // namespace bioslogo
