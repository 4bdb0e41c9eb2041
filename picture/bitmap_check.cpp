#include "picture/bitmap_check.h"

#include "core/format.h"
#include "picture/bitmap_layout.h"

namespace bioslogo::picture {

core::Result<BitmapHeaders> CheckBitmapHeaders(std::span<const uint8_t> file,
                                               const CheckOptions& options) {
  if (!options.accept_unsigned && FieldLe16(file, core::kBfTypeAt) != core::kBitmapSignature) {
    return core::MakeError(core::ErrorCode::kNotBitmap);
  }
  // The prefix up to the pixels is what the later tests read; it must lie in the file.
  BitmapHeaders headers;
  headers.off_bits = FieldLe32(file, core::kBfOffBitsAt);
  if (headers.off_bits < core::kBitmapHeadersBytes || headers.off_bits > file.size()) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged);
  }
  headers.bit_count = FieldLe16(file, core::kBiBitCountAt);
  if (headers.bit_count != 8) {
    return core::MakeError(core::ErrorCode::kBitmapDepth, headers.bit_count);
  }
  headers.rle8 = FieldLe32(file, core::kBiCompressionAt) != 0;
  return headers;
}

core::Status CheckBitmapSize(std::span<const uint8_t> file) {
  const uint32_t height = FieldLe32(file, core::kBiHeightAt);
  if (height > core::kMaxBitmapHeight) {
    return core::MakeError(core::ErrorCode::kBitmapTooHigh, height);
  }
  const uint32_t width = FieldLe32(file, core::kBiWidthAt);
  if (width > core::kMaxBitmapWidth) return core::MakeError(core::ErrorCode::kBitmapTooWide, width);
  const uint32_t off_bits = FieldLe32(file, core::kBfOffBitsAt);
  if (off_bits < core::kBitmapHeadersBytes || off_bits > file.size() ||
      !ColourTableFits(ColourTableEntries(FieldLe32(file, core::kBiClrUsedAt)), off_bits)) {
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
