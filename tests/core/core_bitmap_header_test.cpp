// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of the bitmap headers: every field at its place, short data (refused whole,
// or read as a zero-filled record), the sides as the steps take them, the writer's bytes, and
// the declared sides of both header kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/bitmap_header.h"

namespace bioslogo::core {
namespace {

using Bytes = std::vector<uint8_t>;

// 54 bytes, each field a different value, written out byte by byte.
const Bytes kHeaders = {
    'B',  'M',               // bfType
    0x36, 0x04, 0x01, 0x00,  // bfSize 0x10436
    0xAA, 0xBB, 0xCC, 0xDD,  // bfReserved1 and 2
    0x36, 0x04, 0x00, 0x00,  // bfOffBits 1078
    0x28, 0x00, 0x00, 0x00,  // biSize 40
    0x80, 0x02, 0x00, 0x00,  // biWidth 640
    0xE0, 0xFF, 0xFF, 0xFF,  // biHeight -32
    0x01, 0x00,              // biPlanes 1
    0x08, 0x00,              // biBitCount 8
    0x01, 0x00, 0x00, 0x00,  // biCompression 1
    0x00, 0x2C, 0x01, 0x00,  // biSizeImage 0x12C00
    0x13, 0x0B, 0x00, 0x00,  // biXPelsPerMeter 2835
    0x12, 0x0B, 0x00, 0x00,  // biYPelsPerMeter 2834
    0x10, 0x00, 0x00, 0x00,  // biClrUsed 16
    0x0F, 0x00, 0x00, 0x00,  // biClrImportant 15
};

TEST(BitmapHeader, EveryFieldIsReadFromItsPlace) {
  ASSERT_EQ(kHeaders.size(), 54u);
  Result<BitmapHeader> h = ParseBitmapHeader(kHeaders);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->type, 0x4D42);
  EXPECT_EQ(h->file_size, 0x10436u);
  EXPECT_EQ(h->off_bits, 1078u);
  EXPECT_EQ(h->info_size, 40u);
  EXPECT_EQ(h->width, 640u);
  EXPECT_EQ(h->height, 0xFFFFFFE0u);
  EXPECT_EQ(h->planes, 1);
  EXPECT_EQ(h->bit_count, 8);
  EXPECT_EQ(h->compression, 1u);
  EXPECT_EQ(h->size_image, 0x12C00u);
  EXPECT_EQ(h->x_pels_per_meter, 2835u);
  EXPECT_EQ(h->y_pels_per_meter, 2834u);
  EXPECT_EQ(h->clr_used, 16u);
  EXPECT_EQ(h->clr_important, 15u);
  EXPECT_EQ(h->held, 54u);
  EXPECT_TRUE(h->rle8);  // biCompression 1
}

TEST(BitmapHeader, TheSidesAreAlsoReadAsTheStepsTakeThem) {
  Bytes bytes = kHeaders;
  bytes[20] = 0x34, bytes[21] = 0x12;  // biWidth 0x12340280
  Result<BitmapHeader> h = ParseBitmapHeader(bytes);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->low_width, 0x0280);
  EXPECT_EQ(h->low_height, 0xFFE0);
  EXPECT_EQ(h->signed_width, 0x12340280);
  EXPECT_EQ(h->signed_height, -32);
}

TEST(BitmapHeader, ShortDataIsRefusedOrReadAsZeros) {
  const Bytes short_headers(kHeaders.begin(), kHeaders.begin() + 53);
  Result<BitmapHeader> parsed = ParseBitmapHeader(short_headers);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code, ErrorCode::kTruncated);

  // Cut inside biWidth: its two bytes there count, the rest reads as 0.
  const Bytes cut(kHeaders.begin(), kHeaders.begin() + 20);
  const BitmapHeader h = ReadBitmapHeaderZeroFilled(cut);
  EXPECT_EQ(h.off_bits, 1078u);
  EXPECT_EQ(h.info_size, 40u);
  EXPECT_EQ(h.width, 0x0280u);
  EXPECT_EQ(h.height, 0u);
  EXPECT_EQ(h.bit_count, 0);
  EXPECT_EQ(h.clr_used, 0u);
  EXPECT_EQ(h.held, 20u);
  EXPECT_EQ(ReadBitmapHeaderZeroFilled({}).type, 0);
}

TEST(BitmapHeader, WritingGivesTheSameBytesAndLeavesTheReservedWords) {
  Result<BitmapHeader> h = ParseBitmapHeader(kHeaders);
  ASSERT_TRUE(h);
  Bytes out(60, 0x77);
  out[6] = 0xAA;
  out[7] = 0xBB;
  out[8] = 0xCC;
  out[9] = 0xDD;
  ASSERT_TRUE(WriteBitmapHeader(out, *h));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 54), kHeaders);
  EXPECT_EQ(out[54], 0x77);  // nothing beyond the headers

  Bytes reserved_kept(54, 0x5A);
  ASSERT_TRUE(WriteBitmapHeader(reserved_kept, BitmapHeader{}));
  EXPECT_EQ(Bytes(reserved_kept.begin() + 6, reserved_kept.begin() + 10), Bytes(4, 0x5A));
  EXPECT_EQ(reserved_kept[0], 0);

  Bytes too_short(53, 0x11);
  Status refused = WriteBitmapHeader(too_short, *h);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::kTruncated);
  EXPECT_EQ(too_short, Bytes(53, 0x11));
}

}  // namespace
}  // namespace bioslogo::core
