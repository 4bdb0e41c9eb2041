// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the insertion's bitmap, over the bytes of the bitmap file. The check runs in
// a fixed order and stops at the first test that fails:
//
//   1. "BM" in bfType (unless the caller accepts a file without it)    kNotBitmap
//      and, when the caller asks for it, an info header of the 40 bytes that the layout
//      is read with and one plane (biSize 40, biPlanes 1)                kBitmapDamaged
//   2. bfOffBits lies between the headers and the end of the file      kBitmapDamaged
//   3. 8 bits per pixel                                                kBitmapDepth
//   -- an RLE8 file is expanded here, before the size tests --
//   4. at most 480 lines (biHeight as an unsigned number)              kBitmapTooHigh
//   5. at most 640 columns (biWidth as an unsigned number)             kBitmapTooWide
//   6. the colour table lies before the pixels                         kBitmapDamaged
//
// Tests 1 to 3 and 4 to 6 are two calls, so that a caller can do what belongs between
// them; CheckBitmap runs both. The tests always read the headers of the file itself, also
// for an RLE8 file. Bytes that a short file lacks read as 0.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap_header.h"
#include "core/result.h"

namespace bioslogo::picture {

struct CheckOptions {
  bool accept_unsigned = false;  // a file without "BM" is judged by the later tests alone
  // The info header must say what its layout is: a logo whose header says otherwise would
  // go in, and no reader of logos could read it afterwards.
  bool exact_info_header = false;
};

// What tests 1 to 3 found in an accepted file: its headers, as core/bitmap_header.h reads
// them (off_bits, bit_count, rle8 ...).
using BitmapHeaders = core::BitmapHeader;

// Tests 1 to 3. kBitmapDepth carries the bit count as its value.
core::Result<BitmapHeaders> CheckBitmapHeaders(std::span<const uint8_t> file,
                                               const CheckOptions& options);

// Tests 4 to 6, on a file that passed tests 1 to 3. kBitmapTooHigh and kBitmapTooWide carry
// the height and the width (all 32 bits) as their value.
core::Status CheckBitmapSize(std::span<const uint8_t> file);

// The whole check.
core::Result<BitmapHeaders> CheckBitmap(std::span<const uint8_t> file, const CheckOptions& options);

}  // namespace bioslogo::picture
