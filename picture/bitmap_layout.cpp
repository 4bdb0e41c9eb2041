#include "picture/bitmap_layout.h"

#include "core/byte_order.h"
#include "core/format.h"
#include "picture/bitmap_geometry.h"

namespace bioslogo::picture {

bool ColourTableFits(uint32_t entries, uint32_t off_bits) {
  return uint64_t{core::kColourTableAt} + 4 * uint64_t{entries} <= off_bits;
}

uint16_t FieldLe16(std::span<const uint8_t> bytes, size_t at) {
  uint8_t field[2] = {};
  for (size_t i = 0; i < sizeof field && at + i < bytes.size(); ++i) field[i] = bytes[at + i];
  return core::ReadLe16(field);
}

uint32_t FieldLe32(std::span<const uint8_t> bytes, size_t at) {
  uint8_t field[4] = {};
  for (size_t i = 0; i < sizeof field && at + i < bytes.size(); ++i) field[i] = bytes[at + i];
  return core::ReadLe32(field);
}

std::optional<BitmapLayout> ReadBitmapLayout(std::span<const uint8_t> bitmap) {
  if (bitmap.size() < core::kBitmapHeadersBytes) return std::nullopt;
  const uint8_t* p = bitmap.data();
  BitmapLayout layout;
  layout.off_bits = core::ReadLe32(p + core::kBfOffBitsAt);
  if (layout.off_bits < core::kBitmapHeadersBytes || layout.off_bits > bitmap.size()) {
    return std::nullopt;
  }
  if (core::ReadLe16(p + core::kBiBitCountAt) != 8) return std::nullopt;
  uint32_t width = core::ReadLe32(p + core::kBiWidthAt);
  uint32_t height = core::ReadLe32(p + core::kBiHeightAt);
  if (width > core::kMaxBitmapWidth || height > core::kMaxBitmapHeight) return std::nullopt;
  layout.width = width & 0xFFFF;
  layout.height = height & 0xFFFF;
  layout.stride = BitmapRowStride(layout.width, 8);
  layout.colours = ColourTableEntries(core::ReadLe32(p + core::kBiClrUsedAt));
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

}  // namespace bioslogo::picture
