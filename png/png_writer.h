// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures as the bytes of PNG files, for the programs that write them: rows top line first,
// RGB (three bytes a pixel) or paletted (one byte a pixel, an index into a colour map of
// three bytes an entry, at most 256 entries).
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.h"

namespace bioslogo::png {

core::Result<std::vector<uint8_t>> EncodeRgb(const std::vector<uint8_t>& rgb, uint32_t width,
                                             uint32_t height);

core::Result<std::vector<uint8_t>> EncodePaletted(const std::vector<uint8_t>& pixels,
                                                  uint32_t width, uint32_t height,
                                                  const std::vector<uint8_t>& colormap);

}  // namespace bioslogo::png
