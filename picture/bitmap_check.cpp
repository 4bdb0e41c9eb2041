// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/bitmap_check.h"

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/bitmap_layout.h"

namespace bioslogo::picture {

// Judges a bitmap from its header fields alone, without looking at a pixel. Each half reads the
// header afresh from the bytes it is given and passes nothing to the other, so a caller can run
// them apart. Missing bytes read as 0, yet a file that passes holds its full headers, because
// off_bits must be at least their length and at most the file's.
core::Result<BitmapHeaders> CheckBitmapHeaders(std::span<const uint8_t> file,
                                               const CheckOptions& options) {
  const core::BitmapHeader fields = core::ReadBitmapHeaderZeroFilled(file);
  if (!options.accept_unsigned && fields.type != core::kBitmapSignature) {
    return core::MakeError(core::ErrorCode::kNotBitmap);
  }
  if (options.exact_info_header &&
      (fields.info_size != core::kBitmapInfoHeaderBytes || fields.planes != 1)) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged);
  }
  // The prefix up to the pixels is what the later tests read; it must lie in the file.
  if (fields.off_bits < core::kBitmapHeadersBytes || fields.off_bits > file.size()) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged);
  }
  if (fields.bit_count != 8)
    return core::MakeError(core::ErrorCode::kBitmapDepth, fields.bit_count);
  return fields;
}

core::Status CheckBitmapSize(std::span<const uint8_t> file) {
  const core::BitmapHeader fields = core::ReadBitmapHeaderZeroFilled(file);
  const uint32_t height = fields.height;
  // The comparison is unsigned, so a top-down height of -1 reads as 4294967295 and is refused
  // here.
  if (height > core::kMaxBitmapHeight) {
    return core::MakeError(core::ErrorCode::kBitmapTooHigh, height);
  }
  const uint32_t width = fields.width;
  if (width > core::kMaxBitmapWidth) return core::MakeError(core::ErrorCode::kBitmapTooWide, width);
  const uint32_t off_bits = fields.off_bits;
  // off_bits is tested again so that this half holds without the first. A clr_used of 0 counts as
  // 256 entries, which take 1024 bytes before the pixels.
  if (off_bits < core::kBitmapHeadersBytes || off_bits > file.size() ||
      !ColourTableFits(ColourTableEntries(fields.clr_used), off_bits)) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged);
  }
  return {};
}

core::Result<BitmapHeaders> CheckBitmap(std::span<const uint8_t> file,
                                        const CheckOptions& options) {
  core::Result<BitmapHeaders> headers = CheckBitmapHeaders(file, options);
  if (!headers) return headers;
  core::Status size = CheckBitmapSize(file);
  if (!size) return size.error();
  return headers;
}

}  // namespace bioslogo::picture
