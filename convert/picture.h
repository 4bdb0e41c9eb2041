// SPDX-License-Identifier: GPL-3.0-or-later
// A decoded picture as the conversion passes it on: 8-bit RGBA, top line first, four bytes a
// pixel, and the box a logo picture has to fit into.
#pragma once

#include <cstdint>
#include <vector>

#include "core/format.h"

namespace bioslogo::convert {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct RgbaPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes: red, green, blue, alpha
  // The upright size of the file it was decoded from (0 x 0 for a picture made otherwise).
  Size source;
};

// A logo picture is at most this wide and high.
struct Box {
  uint32_t width = core::kMaxBitmapWidth;
  uint32_t height = core::kMaxBitmapHeight;
};

// The size of a width x height picture shrunk to fit the box, aspect kept and never enlarged:
// a picture that fits stays as it is; otherwise the limiting side takes the box's length and
// the other one is rounded to the nearest pixel, at least 1. 1024 x 768 in 640 x 480 gives
// 640 x 480, 4096 x 2048 gives 640 x 320, 200 x 100 stays. A box side of 0 counts as 1.
Size FitInBox(uint32_t width, uint32_t height, Box box);

}  // namespace bioslogo::convert
