// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the bitmap check and of the RLE8 expansion share.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bioslogo/command_line.h"
#include "bioslogo/logo_files.h"
#include "core/byte_order.h"
#include "core/format.h"
#include "files/temp_files.h"
#include "picture/bitmap_check.h"
#include "picture/logo_data.h"
#include "picture/rle8_expansion.h"
#include "support/picture_test_bitmaps.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::bitmap_check_test {

using core::ErrorCode;
using core::ReadLe32;
using core::WriteLe32;
using testing::Captured;
using testing::ScratchDir;
using testing::TestBitmap;
using testing::WorkingDirectory;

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
