// SPDX-License-Identifier: GPL-3.0-or-later
// A picture as the bytes of a PNG file (RGB, the alpha left out).
#pragma once

#include <cstdint>
#include <vector>

#include "convert/picture.h"
#include "core/result.h"

namespace bioslogo::convert {

core::Result<std::vector<uint8_t>> EncodePng(const RgbaPicture& picture);

}  // namespace bioslogo::convert
