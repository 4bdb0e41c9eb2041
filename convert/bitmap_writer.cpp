#include "convert/bitmap_writer.h"

#include <algorithm>

#include "core/byte_order.h"
#include "core/format.h"

namespace bioslogo::convert {

std::vector<uint8_t> WriteBitmap8(const IndexedPicture& picture) {
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch
  const auto entries = static_cast<uint32_t>(picture.palette.size() / 3);
  const uint32_t stride = (picture.width + 3) / 4 * 4;
  const uint32_t table_bytes = 4 * entries;
  const uint32_t off_bits = core::kBitmapHeadersBytes + table_bytes;
  const uint32_t image_bytes = stride * picture.height;
  std::vector<uint8_t> file(size_t{off_bits} + image_bytes, 0);
  uint8_t* p = file.data();
  core::WriteLe16(p, core::kBitmapSignature);
  core::WriteLe32(p + 2, off_bits + image_bytes);
  core::WriteLe32(p + 10, off_bits);
  uint8_t* info = p + core::kBitmapFileHeaderBytes;
  core::WriteLe32(info, core::kBitmapInfoHeaderBytes);
  core::WriteLe32(info + 4, picture.width);
  core::WriteLe32(info + 8, picture.height);
  core::WriteLe16(info + 12, 1);
  core::WriteLe16(info + 14, 8);
  core::WriteLe32(info + 16, 0);
  core::WriteLe32(info + 20, image_bytes);
  core::WriteLe32(info + 24, kPixelsPerMetre);
  core::WriteLe32(info + 28, kPixelsPerMetre);
  core::WriteLe32(info + 32, entries);
  core::WriteLe32(info + 36, entries);
  uint8_t* table = p + core::kBitmapHeadersBytes;
  for (uint32_t i = 0; i < entries; ++i) {
    table[4 * i + 0] = picture.palette[3 * i + 2];
    table[4 * i + 1] = picture.palette[3 * i + 1];
    table[4 * i + 2] = picture.palette[3 * i + 0];
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* line = picture.indices.data() + size_t{y} * picture.width;
    uint8_t* row = p + off_bits + size_t{picture.height - 1 - y} * stride;
    std::copy(line, line + picture.width, row);
  }
  return file;
}

}  // namespace bioslogo::convert
