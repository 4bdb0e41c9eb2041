// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the bitmap decoding fuzz target, shared with the regression replay: any bytes
// as a Windows bitmap file for the conversion's own bitmap code (picture/bitmap_decode.h).
// Whatever the bytes, the answer is a picture whose pixels fill its sides, or one of the
// decoding's errors (a picture too large beyond the bound it names); a bitmap without an
// alpha mask is opaque. A broken promise stops
// the process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/result.h"
#include "picture/bitmap_decode.h"

namespace bioslogo::fuzz {

// The most pixels the target decodes, as a picture the decoder would refuse beyond.
constexpr uint64_t kBitmapDecodePixels = 4'000'000;

inline void FuzzBitmapDecode(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  core::Result<picture::DecodedBitmap> bitmap = picture::DecodeBitmap(file, kBitmapDecodePixels);
  if (!bitmap) {
    switch (bitmap.error().code) {
      case core::ErrorCode::kNotBitmap:
      case core::ErrorCode::kBitmapDamaged:
      case core::ErrorCode::kOutOfMemory:
        break;
      case core::ErrorCode::kPictureTooLarge:
        // The declared pixels, beyond the bound the error carries.
        if (bitmap.error().value <= kBitmapDecodePixels ||
            bitmap.error().size != kBitmapDecodePixels) {
          std::abort();
        }
        break;
      default:
        std::abort();
    }
    return;
  }
  if (bitmap->rgba.size() != size_t{bitmap->width} * bitmap->height * 4) std::abort();
  if (!bitmap->has_alpha) {
    for (size_t i = 3; i < bitmap->rgba.size(); i += 4) {
      if (bitmap->rgba[i] != 255) std::abort();
    }
  }
}

}  // namespace bioslogo::fuzz
