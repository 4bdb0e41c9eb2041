// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the conversion fuzz target, shared with the regression replay: any file as a
// picture for the conversion, decoded into a small box (the first byte chooses it), then
// quantised into an 8-bit bitmap. Whatever the bytes, the answer is a picture inside the box
// or a typed error; a bitmap made of it has the size the picture has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/decode.h"
#include "convert/quantise.h"
#include "core/byte_order.h"

namespace bioslogo::fuzz {

inline void FuzzConvertDecode(const uint8_t* data, size_t size) {
  const uint8_t choice = size > 0 ? data[0] : 0;
  convert::DecodeOptions options;
  options.box = convert::Box{16u + (choice & 0x3Fu), 12u + (choice >> 6) * 8u};
  options.max_source_pixels = 4'000'000;
  core::Result<convert::RgbaPicture> picture =
      convert::DecodePicture(std::span<const uint8_t>(data, size), options);
  if (!picture) return;
  if (picture->width > options.box.width || picture->height > options.box.height ||
      picture->rgba.size() != size_t{picture->width} * picture->height * 4) {
    __builtin_trap();
  }
  convert::QuantiseOptions quantise;
  quantise.colours = 2 + (choice & 0x0F);
  quantise.message_colours = (choice & 0x10) != 0 && quantise.colours >= 3;
  core::Result<std::vector<uint8_t>> bitmap = convert::QuantiseToBitmap(*picture, quantise);
  if (bitmap && (core::ReadLe32(bitmap->data() + 18) != picture->width ||
                 core::ReadLe32(bitmap->data() + 22) != picture->height)) {
    __builtin_trap();
  }
}

}  // namespace bioslogo::fuzz
