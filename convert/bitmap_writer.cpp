// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/bitmap_writer.h"

#include <algorithm>

#include "core/bitmap_header.h"
#include "core/format.h"

namespace bioslogo::convert {

// Builds the whole file in one buffer: headers, colour table, then pixel rows, each placed by
// offsets worked out before anything is written. The picture must really hold width x height
// indices, since the rows are copied without a check.
std::vector<uint8_t> WriteBitmap8(const IndexedPicture& picture) {
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch
  const auto entries = static_cast<uint32_t>(picture.palette.size() / 3);
  // Rounds up to a multiple of 4: widths 637 to 640 all give 640.
  const uint32_t stride = (picture.width + 3) / 4 * 4;
  const uint32_t table_bytes = 4 * entries;
  const uint32_t off_bits = core::kBitmapHeadersBytes + table_bytes;
  const uint32_t image_bytes = stride * picture.height;
  // The zero fill supplies the row padding and the fourth byte of each table entry, which nothing
  // below writes.
  std::vector<uint8_t> file(size_t{off_bits} + image_bytes, 0);
  uint8_t* p = file.data();
  core::BitmapHeader header;
  header.type = core::kBitmapSignature;
  header.file_size = off_bits + image_bytes;
  header.off_bits = off_bits;
  header.info_size = core::kBitmapInfoHeaderBytes;
  header.width = picture.width;
  header.height = picture.height;
  header.planes = 1;
  header.bit_count = 8;
  header.size_image = image_bytes;
  header.x_pels_per_meter = header.y_pels_per_meter = kPixelsPerMetre;
  header.clr_used = header.clr_important = entries;
  (void)core::WriteBitmapHeader(file, header);  // the file holds the headers whole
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
