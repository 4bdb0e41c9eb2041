// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/rle8_expansion.h"

#include <algorithm>

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/bitmap_geometry.h"

namespace bioslogo::picture {
namespace {

// The decoded pixels of an RLE8 bitmap, written at positions of the whole file. Writes at
// or after `limit` are dropped; the copy grows to the furthest pixel written.
struct Rle8Output {
  std::vector<uint8_t>& bytes;
  uint64_t limit;

  void Fill(uint64_t at, uint8_t value, uint32_t count) {
    uint64_t end = std::min(at + count, limit);
    if (at >= end) return;
    if (bytes.size() < end) bytes.resize(static_cast<size_t>(end), 0);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), value);
  }
};

}  // namespace

core::Result<std::vector<uint8_t>> ExpandRle8(std::span<const uint8_t> source) {
  core::Result<core::BitmapHeader> header = core::ParseBitmapHeader(source);
  if (!header) return core::MakeError(core::ErrorCode::kBitmapDamaged);
  const uint32_t off_bits = header->off_bits;
  if (off_bits < core::kBitmapHeadersBytes || off_bits > source.size()) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged);
  }

  const uint32_t width = header->low_width;
  const int32_t height = static_cast<int16_t>(header->low_height);
  const uint32_t stride = BitmapRowStride(width, header->bit_count);
  const uint32_t image_size = stride * static_cast<uint32_t>(height);  // 32-bit, as stored

  std::vector<uint8_t> copy(source.begin(), source.begin() + off_bits);
  header->file_size = image_size + off_bits;
  header->size_image = image_size;
  header->compression = 0;
  // The copy holds the headers whole (off_bits is at least their 54 bytes, checked above), so
  // the write cannot fail.
  static_cast<void>(core::WriteBitmapHeader(copy, *header));

  // Only the stored rows can ever be read from the copy; a picture larger than any the
  // check accepts is rejected right after the expansion, so its copy need not be whole.
  const uint64_t rows = height > 0 ? static_cast<uint64_t>(height) : 0;
  Rle8Output out{copy, off_bits + std::min<uint64_t>(rows * stride, core::kMaxPictureBytes)};

  size_t in = off_bits;
  auto next = [&](uint8_t& b) {
    if (in >= source.size()) return false;
    b = source[in++];
    return true;
  };
  int64_t r = 0;
  uint64_t at = off_bits;
  for (;;) {
    uint8_t first, second;
    if (!next(first) || !next(second)) break;
    if (first > 0) {  // encoded run
      out.Fill(at, second, first);
      at += first;
    } else if (second == 0) {  // end of line
      ++r;
      if (r == height) break;
      at = off_bits + static_cast<uint64_t>(r) * stride;
    } else if (second == 1 || second == 2) {  // end of bitmap; a delta is not followed
      break;
    } else {  // absolute run, padded to a whole word
      uint32_t copied = 0;
      uint8_t pixel;
      while (copied < second && next(pixel)) {
        out.Fill(at++, pixel, 1);
        ++copied;
      }
      if (copied < second) break;
      if ((second & 1) != 0 && !next(pixel)) break;
    }
  }
  return copy;
}

}  // namespace bioslogo::picture
