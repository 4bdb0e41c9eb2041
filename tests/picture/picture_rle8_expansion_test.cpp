// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion of RLE8 bitmap files: runs and escapes, the header it sets, offsets outside the
// file, and public RLE8 bitmaps against a common decoder.
#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "picture/logo_data.h"
#include "picture/picture_bitmap_check_test_support.h"
#include "picture/rle8_expansion.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using core::ErrorCode;
using core::ReadLe32;
using core::WriteLe32;
using testing::TestBitmap;
using namespace bitmap_check_test;  // NOLINT(google-build-using-namespace)

// --- RLE8 expansion ---

struct ExpandCase {
  const char* what;
  // Size in pixels. Rows in the expanded copy are padded to a multiple of 4 bytes, so a width of 3
  // puts the second row at index 4.
  uint32_t width, height;
  // The coded stream: pairs of count and value, where a count of 0 introduces an escape or an
  // absolute run.
  std::vector<uint8_t> data;
  // Bottom row first, ending at the furthest pixel written rather than at the full picture size.
  // Positions skipped on the way are 0: three 7s, end of line and two 9s give 7 7 7 0 9 9.
  std::vector<uint8_t> pixels;  // the copy after bfOffBits
};

TEST(ExpandRle8, DecodesRunsAndEscapes) {
  // In the case with unclipped runs, six 8s fill indexes 0 to 5, then the end of line moves to
  // index 4 and the 9 overwrites one of them. With a height of 1 the same run stops after 4 bytes,
  // the size of the only row.
  const std::vector<ExpandCase> cases = {
      {"encoded runs, end of line, end of bitmap",
       3,
       2,
       {3, 7, 0, 0, 2, 9, 0, 1},
       {7, 7, 7, 0, 9, 9}},
      {"absolute run of 3 skips a byte", 3, 2, {0, 3, 1, 2, 3, 0xEE, 1, 5, 0, 1}, {1, 2, 3, 5}},
      {"absolute run of 4 skips none", 4, 2, {0, 4, 1, 2, 3, 4, 1, 5, 0, 1}, {1, 2, 3, 4, 5}},
      {"runs are not clipped at the row end", 3, 2, {6, 8, 0, 0, 1, 9, 0, 1}, {8, 8, 8, 8, 9, 8}},
      {"delta stops the decoding", 3, 2, {1, 1, 0, 2, 1, 1, 0, 0, 3, 3}, {1}},
      {"data ending without end of bitmap", 3, 3, {2, 4, 0, 0, 1, 6}, {4, 4, 0, 0, 6}},
      {"data ending inside an absolute run", 3, 2, {0, 5, 1, 2}, {1, 2}},
      {"data ending inside a pair", 3, 2, {2, 4, 0}, {4, 4}},
      {"data ending before the padding byte", 3, 2, {0, 3, 1, 2, 3}, {1, 2, 3}},
      {"end of line on the last row stops", 3, 2, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, {1, 0, 0, 0, 2}},
      {"pixels past the last row are dropped", 3, 1, {6, 8, 0, 1}, {8, 8, 8, 8}},
      {"no pixels at all", 3, 2, {}, {}},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestBitmap t = Rle8(c.width, c.height, c.data);
    std::vector<uint8_t> source = t.Bytes();
    core::Result<std::vector<uint8_t>> copy = picture::ExpandRle8(source);
    // Streams that break off or stop at a delta still succeed and give the pixels decoded so far.
    ASSERT_TRUE(copy.ok());
    const uint32_t off = t.OffBits();
    // Guards the iterator arithmetic below. Equality is allowed because an empty stream gives a
    // copy that ends at the pixel offset.
    ASSERT_GE(copy->size(), off);
    EXPECT_EQ(std::vector<uint8_t>(copy->begin() + off, copy->end()), c.pixels);
  }
}

TEST(ExpandRle8, SetsTheHeaderAndKeepsTheRestOfThePrefix) {
  // The stream is nothing but an end of bitmap, so the copy consists of the prefix alone.
  TestBitmap t = Rle8(5, 3, {0, 1});
  t.gap = {0xA1, 0xA2, 0xA3};
  std::vector<uint8_t> source = t.Bytes();
  core::Result<std::vector<uint8_t>> copy = picture::ExpandRle8(source);
  ASSERT_TRUE(copy.ok());
  const uint32_t off = t.OffBits();
  ASSERT_EQ(copy->size(), off);
  std::vector<uint8_t> expected(source.begin(), source.begin() + off);
  // File size, compression and image size describe the full picture although no pixel bytes
  // follow: a width of 5 is padded to 8, and 3 rows make 24. Compression becomes 0, meaning
  // uncompressed.
  WriteLe32(expected.data() + 2, 8 * 3 + off);
  WriteLe32(expected.data() + 30, 0);
  WriteLe32(expected.data() + 34, 8 * 3);
  EXPECT_EQ(*copy, expected);
}

TEST(ExpandRle8, RefusesAPixelOffsetOutsideTheFile) {
  // The two headers take 54 bytes, so 53 is the largest offset that still falls inside them.
  for (uint32_t off : {0u, 53u, 1000u}) {
    TestBitmap t = Rle8(3, 2, {1, 1, 0, 1});
    t.off_bits = off;
    core::Result<std::vector<uint8_t>> copy = picture::ExpandRle8(t.Bytes());
    ASSERT_FALSE(copy.ok()) << off;
    EXPECT_EQ(copy.error().code, ErrorCode::kBitmapDamaged) << off;
  }
  TestBitmap cut = Rle8(3, 2, {1, 1, 0, 1});
  // Here the offset field is left alone and the file itself ends one byte before the headers do.
  cut.truncate_to = 53;
  EXPECT_FALSE(picture::ExpandRle8(cut.Bytes()).ok());
}

// The raw pixels of a bitmap file as a common decoder gives them (top line first, `width`
// bytes a line); nothing when python3 with PIL is not there.
std::optional<std::vector<uint8_t>> DecodeWithPil(const std::string& path) {
  // An interpreter that is there but fails, for instance because it lacks PIL, does not end the
  // search; the next one is tried.
  for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (!testing::fs::exists(python)) continue;
    // The assertion on mode 'P' makes sure that each output byte is a palette index. Any other
    // mode ends the script with an error instead of giving bytes that cannot be compared. The path
    // goes in as an argument, so it needs no quoting inside the script.
    testing::ProcessResult r = testing::RunProcess(
        python, {"-c",
                 "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                 "assert im.mode == 'P'\nsys.stdout.buffer.write(im.tobytes())",
                 path});
    if (r.exit_code == 0) return std::vector<uint8_t>(r.out.begin(), r.out.end());
  }
  return std::nullopt;
}

TEST(ExpandRle8, PublicRle8BitmapsWithoutDeltaMatchACommonDecoder) {
  BIOSLOGO_REQUIRE_SHARED();
  const testing::fs::path bmp = *testing::SharedDir() / "corpus" / "bmp";
  for (const char* file : {"suite-g-pal8rle.bmp", "im_logo640_rle8.bmp"}) {
    SCOPED_TRACE(file);
    BIOSLOGO_REQUIRE_SHARED_FILE(testing::fs::path("corpus/bmp") / file);
    const std::string path = (bmp / file).string();
    std::optional<std::vector<uint8_t>> reference = DecodeWithPil(path);
    if (!reference) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("python3 with PIL is not available");
    std::vector<uint8_t> source = testing::ReadBytes(path);
    core::Result<std::vector<uint8_t>> copy = picture::ExpandRle8(source);
    ASSERT_TRUE(copy.ok());
    const uint32_t off = ReadLe32(source.data() + 10);
    const uint32_t width = ReadLe32(source.data() + 18);
    const uint32_t height = ReadLe32(source.data() + 22);
    const uint32_t stride = (width + 3) / 4 * 4;
    ASSERT_EQ(reference->size(), size_t{width} * height);
    copy->resize(size_t{off} + size_t{stride} * height, 0);
    int differences = 0;
    for (uint32_t line = 0; line < height; ++line) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t ours = (*copy)[off + size_t{height - 1 - line} * stride + x];
        if (ours != (*reference)[size_t{line} * width + x] && ++differences <= 5) {
          ADD_FAILURE() << "line " << line << " column " << x << ": " << int{ours} << " vs "
                        << int{(*reference)[size_t{line} * width + x]};
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

}  // namespace
}  // namespace bioslogo
