// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the bitmap check and of the RLE8 expansion share.
#pragma once

#include "core/byte_order.h"
#include "support/picture_test_bitmaps.h"

namespace bioslogo::bitmap_check_test {

using core::ErrorCode;
using core::ReadLe32;
using core::WriteLe32;
using testing::TestBitmap;

inline TestBitmap Rle8(uint32_t width, uint32_t height, std::vector<uint8_t> data) {
  TestBitmap t;
  t.Colours(testing::PlainColours(4));
  t.width = width;
  t.height = height;
  t.compression = 1;
  t.pixels = std::move(data);
  return t;
}

}  // namespace bioslogo::bitmap_check_test
