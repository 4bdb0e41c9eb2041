// SPDX-License-Identifier: GPL-3.0-or-later
// The row geometry shared by every picture step: rows are stored bottom-up, each padded to
// a multiple of 4 bytes.
#pragma once

#include <cstdint>

namespace bioslogo::picture {

// Bytes per stored row: (width x bits) rounded up to a multiple of 32 bits, in 32-bit
// arithmetic.
inline uint32_t BitmapRowStride(uint32_t width, uint32_t bits_per_pixel) {
  uint32_t p = width * bits_per_pixel;
  return p % 32 == 0 ? p / 8 : (p / 32) * 4 + 4;
}

}  // namespace bioslogo::picture
