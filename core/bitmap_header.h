// SPDX-License-Identifier: GPL-3.0-or-later
// The file header and the info header at the start of a bitmap file, field by field, at the
// offsets of core/format.h. Logo data holds the same headers, its first word being the
// LogoPlacement word instead of bfType. Every step that reads or writes these fields does it
// through this reader, and the ways the steps take the fields (the low 16 bits of the sides,
// their sign) are worked out here once, as fields of the record.
#pragma once

#include <cstdint>
#include <span>

#include "core/result.h"

namespace bioslogo::core {

struct BitmapHeader {
  uint16_t type = 0;              // bfType: "BM", or the placement word of logo data
  uint32_t file_size = 0;         // bfSize
  uint32_t off_bits = 0;          // bfOffBits: where the pixel rows start
  uint32_t info_size = 0;         // biSize
  uint32_t width = 0;             // biWidth, all 32 bits
  uint32_t height = 0;            // biHeight, all 32 bits
  uint16_t planes = 0;            // biPlanes
  uint16_t bit_count = 0;         // biBitCount
  uint32_t compression = 0;       // biCompression: 0, or the pixels are compressed
  uint32_t size_image = 0;        // biSizeImage
  uint32_t x_pels_per_meter = 0;  // biXPelsPerMeter
  uint32_t y_pels_per_meter = 0;  // biYPelsPerMeter
  uint32_t clr_used = 0;          // biClrUsed: the colour table's entries, 0 for all
  uint32_t clr_important = 0;     // biClrImportant
  // Filled by ParseAnyBitmapHeader alone: the colour masks of a bit-field bitmap (from the
  // info header, or the masks after a 40-byte one), and where the colour table starts and
  // how long an entry is (3 bytes after a 12-byte core header, else 4).
  uint32_t red_mask = 0;
  uint32_t green_mask = 0;
  uint32_t blue_mask = 0;
  uint32_t alpha_mask = 0;
  uint32_t colour_table_at = 0;
  uint32_t colour_entry_bytes = 4;

  // How the steps take the fields:
  size_t held = 0;            // bytes of the 54 the data holds; the others read as 0
  uint16_t low_width = 0;     // the low 16 bits of biWidth: the columns the BIOS draws
  uint16_t low_height = 0;    // the low 16 bits of biHeight: the lines the BIOS draws
  int32_t signed_width = 0;   // biWidth as the signed number it is
  int32_t signed_height = 0;  // biHeight as the signed number it is (below 0: top-down rows)
  bool rle8 = false;          // biCompression is not 0: the pixels are RLE8 data
};

// The headers of bytes that hold them whole; kTruncated when the bytes end before the 54
// bytes of the two headers.
Result<BitmapHeader> ParseBitmapHeader(std::span<const uint8_t> bytes);

// The headers read into a zero-filled record: the bytes that short data lacks read as 0
// (`held` tells how many it holds).
BitmapHeader ReadBitmapHeaderZeroFilled(std::span<const uint8_t> bytes);

// Writes every field of `header` over the first 54 bytes (bfReserved1 and bfReserved2 stay as
// they are); kTruncated, and nothing written, when there are fewer.
Status WriteBitmapHeader(std::span<uint8_t> bytes, const BitmapHeader& header);

// biCompression's values that the pictures use.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;

// The headers of a Windows bitmap file of any info header: the 12-byte core header (its 16-bit
// sides and depth read into the fields above, the others 0), and the info headers of 40, 52,
// 56, 108 and 124 bytes, with their colour masks: those of the header, or for a 40-byte header
// with bit fields the three (four with alpha bit fields) that follow it. Nothing is checked
// but that the bytes hold what is read: kTruncated when they end before it, kBitmapDamaged
// for an info header of another size.
Result<BitmapHeader> ParseAnyBitmapHeader(std::span<const uint8_t> bytes);

}  // namespace bioslogo::core
