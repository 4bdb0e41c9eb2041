// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an uncompressed 8-bit Windows bitmap file from a colour table and indices.
#pragma once

#include <cstdint>
#include <vector>

namespace bioslogo::convert {

struct IndexedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> palette;  // red, green, blue for each entry; 1 to 256 entries
  std::vector<uint8_t> indices;  // width x height, top line first
};

// BITMAPFILEHEADER, BITMAPINFOHEADER (40 bytes, 8 bits, no compression, biClrUsed and
// biClrImportant = the entries, 2835 pixels a metre), the table as RGBQUADs with
// rgbReserved 0, and the rows bottom-up, each padded with zeros to a multiple of 4 bytes.
std::vector<uint8_t> WriteBitmap8(const IndexedPicture& picture);

}  // namespace bioslogo::convert
