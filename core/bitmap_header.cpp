// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bitmap_header.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/byte_order.h"
#include "core/format.h"

namespace bioslogo::core {
namespace {

// The ways the steps take the sides and the compression, from the fields read.
void TakeSides(BitmapHeader& h) {
  h.low_width = static_cast<uint16_t>(h.width & 0xFFFF);
  h.low_height = static_cast<uint16_t>(h.height & 0xFFFF);
  h.signed_width = static_cast<int32_t>(h.width);
  h.signed_height = static_cast<int32_t>(h.height);
  h.rle8 = h.compression != 0;
}

BitmapHeader FieldsOf(const uint8_t* p, size_t held) {
  BitmapHeader h;
  h.held = held;
  h.type = ReadLe16(p + kBfTypeAt);
  h.file_size = ReadLe32(p + kBfSizeAt);
  h.off_bits = ReadLe32(p + kBfOffBitsAt);
  h.info_size = ReadLe32(p + kBiSizeAt);
  h.width = ReadLe32(p + kBiWidthAt);
  h.height = ReadLe32(p + kBiHeightAt);
  h.planes = ReadLe16(p + kBiPlanesAt);
  h.bit_count = ReadLe16(p + kBiBitCountAt);
  h.compression = ReadLe32(p + kBiCompressionAt);
  h.size_image = ReadLe32(p + kBiSizeImageAt);
  h.x_pels_per_meter = ReadLe32(p + kBiXPelsPerMeterAt);
  h.y_pels_per_meter = ReadLe32(p + kBiYPelsPerMeterAt);
  h.clr_used = ReadLe32(p + kBiClrUsedAt);
  h.clr_important = ReadLe32(p + kBiClrImportantAt);
  TakeSides(h);
  return h;
}

}  // namespace

Result<BitmapHeader> ParseBitmapHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBitmapHeadersBytes) return MakeError(ErrorCode::kTruncated);
  return FieldsOf(bytes.data(), kBitmapHeadersBytes);
}

BitmapHeader ReadBitmapHeaderZeroFilled(std::span<const uint8_t> bytes) {
  std::array<uint8_t, kBitmapHeadersBytes> record{};
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), record.size()), record.begin());
  return FieldsOf(record.data(), std::min<size_t>(bytes.size(), record.size()));
}

Status WriteBitmapHeader(std::span<uint8_t> bytes, const BitmapHeader& header) {
  if (bytes.size() < kBitmapHeadersBytes) return MakeError(ErrorCode::kTruncated);
  uint8_t* p = bytes.data();
  WriteLe16(p + kBfTypeAt, header.type);
  WriteLe32(p + kBfSizeAt, header.file_size);
  WriteLe32(p + kBfOffBitsAt, header.off_bits);
  WriteLe32(p + kBiSizeAt, header.info_size);
  WriteLe32(p + kBiWidthAt, header.width);
  WriteLe32(p + kBiHeightAt, header.height);
  WriteLe16(p + kBiPlanesAt, header.planes);
  WriteLe16(p + kBiBitCountAt, header.bit_count);
  WriteLe32(p + kBiCompressionAt, header.compression);
  WriteLe32(p + kBiSizeImageAt, header.size_image);
  WriteLe32(p + kBiXPelsPerMeterAt, header.x_pels_per_meter);
  WriteLe32(p + kBiYPelsPerMeterAt, header.y_pels_per_meter);
  WriteLe32(p + kBiClrUsedAt, header.clr_used);
  WriteLe32(p + kBiClrImportantAt, header.clr_important);
  return {};
}

Result<BitmapHeader> ParseAnyBitmapHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBiSizeAt + 4) return MakeError(ErrorCode::kTruncated);
  const uint8_t* p = bytes.data();
  const uint32_t info_size = ReadLe32(p + kBiSizeAt);
  if (info_size == kBitmapCoreHeaderBytes) {
    if (bytes.size() < kBitmapFileHeaderBytes + kBitmapCoreHeaderBytes) {
      return MakeError(ErrorCode::kTruncated);
    }
    BitmapHeader h;
    h.type = ReadLe16(p + kBfTypeAt);
    h.file_size = ReadLe32(p + kBfSizeAt);
    h.off_bits = ReadLe32(p + kBfOffBitsAt);
    h.info_size = info_size;
    h.width = ReadLe16(p + kBcWidthAt);
    h.height = ReadLe16(p + kBcHeightAt);
    h.planes = ReadLe16(p + kBcHeightAt + 2);
    h.bit_count = ReadLe16(p + kBcHeightAt + 4);
    h.colour_table_at = kBitmapFileHeaderBytes + kBitmapCoreHeaderBytes;
    h.colour_entry_bytes = 3;
    h.held = kBitmapFileHeaderBytes + kBitmapCoreHeaderBytes;
    TakeSides(h);
    return h;
  }
  constexpr uint32_t kSizes[] = {kBitmapInfoHeaderBytes, 52, 56, 108, 124};
  if (std::find(std::begin(kSizes), std::end(kSizes), info_size) == std::end(kSizes)) {
    return MakeError(ErrorCode::kBitmapDamaged);
  }
  if (bytes.size() < kBitmapFileHeaderBytes + size_t{info_size}) {
    return MakeError(ErrorCode::kTruncated);
  }
  BitmapHeader h = FieldsOf(p, kBitmapHeadersBytes);
  h.colour_table_at = kBitmapFileHeaderBytes + info_size;
  // The masks follow biClrImportant, in the header or after a 40-byte one.
  constexpr size_t kMasksAt = kBiClrImportantAt + 4;
  size_t masks = 0;
  if (info_size > kBitmapInfoHeaderBytes) {
    masks = info_size >= 56 ? 4 : 3;
  } else if (h.compression == kBiBitFields || h.compression == kBiAlphaBitFields) {
    masks = h.compression == kBiAlphaBitFields ? 4 : 3;
    h.colour_table_at += static_cast<uint32_t>(4 * masks);
    if (bytes.size() < h.colour_table_at) return MakeError(ErrorCode::kTruncated);
  }
  if (masks >= 3) {
    h.red_mask = ReadLe32(p + kMasksAt);
    h.green_mask = ReadLe32(p + kMasksAt + 4);
    h.blue_mask = ReadLe32(p + kMasksAt + 8);
  }
  if (masks == 4) h.alpha_mask = ReadLe32(p + kMasksAt + 12);
  return h;
}

}  // namespace bioslogo::core
