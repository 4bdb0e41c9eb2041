// SPDX-License-Identifier: GPL-3.0-or-later
// The pixels of a Windows bitmap file of any kind, as the conversion reads it: 1, 4 and 8 bits
// through the colour table, RLE4 and RLE8, 16 and 32 bits with bit fields (5-5-5 and
// 8-8-8 when it has none), 24 bits; bottom-up or top-down; the 12-byte core header and the
// info headers of 40 to 124 bytes (core/bitmap_header.h reads them). Every length and offset
// of the file is checked against the bytes there before it is used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace bioslogo::picture {

struct DecodedBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_alpha = false;     // the file has an alpha mask: the fourth bytes are its alpha
  std::vector<uint8_t> rgba;  // width x height x 4 bytes, top line first; alpha 255 without one
};

// The picture of a bitmap file. Pixels of an RLE bitmap that its data leaves out are black,
// and so is an index past the colour table. Errors: kNotBitmap (no "BM"), kBitmapDamaged (an
// info header of another size, a depth and compression that do not go together, a colour
// table, bit fields or pixel rows that do not lie in the file, more colours than the depth
// takes, an RLE run or delta that the data cuts short), kPictureTooLarge (value: the
// declared pixels, more than `max_pixels`), kOutOfMemory.
core::Result<DecodedBitmap> DecodeBitmap(std::span<const uint8_t> file, uint64_t max_pixels);

}  // namespace bioslogo::picture
