// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the bitmap fuzz target, shared with the regression replay: the bitmap check,
// the RLE8 expansion and the conversion into logo data, over the bytes of any file. The
// first input byte also chooses /s, /n and the /a code of the conversion. Nothing is
// written to disk; a broken promise of the picture library stops the process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_order.h"
#include "core/format.h"
#include "core/result.h"
#include "picture/bitmap_check.h"
#include "picture/bitmap_layout.h"
#include "picture/logo_data.h"
#include "picture/rle8_expansion.h"

namespace bioslogo::fuzz {

inline void FuzzBitmapCheck(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool gray = (choice & 1) != 0;
  const uint16_t placement = (choice & 2) != 0 ? 0x0130 : 0x0120;
  picture::CheckOptions options;
  options.accept_unsigned = (choice & 4) != 0;

  // The two halves of the check give the whole check's outcome.
  core::Result<picture::BitmapHeaders> whole = picture::CheckBitmap(file, options);
  core::Result<picture::BitmapHeaders> headers = picture::CheckBitmapHeaders(file, options);
  core::ErrorCode halves = core::ErrorCode::kNone;
  if (!headers) {
    halves = headers.error().code;
  } else if (core::Status rest = picture::CheckBitmapSize(file); !rest) {
    halves = rest.error().code;
  }
  if ((whole.ok() ? core::ErrorCode::kNone : whole.error().code) != halves) std::abort();

  // Any bytes go through the expansion and the conversion, checked or not.
  std::vector<uint8_t> source(file.begin(), file.end());
  if (size >= core::kBitmapHeadersBytes && core::ReadLe32(data + core::kBiCompressionAt) != 0) {
    core::Result<std::vector<uint8_t>> copy = picture::ExpandRle8(file);
    if (headers && !copy) std::abort();  // the check has seen the pixel offset in the file
    if (copy) {
      if (copy->size() > size_t{core::ReadLe32(data + core::kBfOffBitsAt)} + core::kMaxPictureBytes)
        std::abort();
      source = std::move(*copy);
    }
  }
  core::Result<std::vector<uint8_t>> logo = picture::BuildLogoData(source, gray, placement);
  if (logo) {
    std::optional<picture::BitmapLayout> layout = picture::ReadBitmapLayout(*logo);
    if (!layout || logo->size() != picture::PictureEnd(*layout)) std::abort();
  } else if (whole && logo.error().code != core::ErrorCode::kNotEnoughColours) {
    std::abort();  // an accepted bitmap always converts, unless its table is too small
  }
}

}  // namespace bioslogo::fuzz
