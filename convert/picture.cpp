// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/picture.h"

#include <algorithm>

namespace bioslogo::convert {

// Compares the aspect ratios by cross-multiplying in 64 bits, so no fraction is lost, then scales
// the side that does not limit.
Size FitInBox(uint32_t width, uint32_t height, Box box) {
  const uint64_t bw = std::max<uint32_t>(box.width, 1);
  const uint64_t bh = std::max<uint32_t>(box.height, 1);
  if (width == 0 || height == 0) return {0, 0};
  if (width <= bw && height <= bh) return {width, height};
  const uint64_t w = width, h = height;
  // Width-limited when w / h >= bw / bh.
  if (w * bh >= h * bw) {
    // Adding half the divisor rounds to nearest: 1000 x 333 in 640 x 480 gives 427240 / 2000 =
    // 213.
    uint64_t scaled = (2 * h * bw + w) / (2 * w);
    return {static_cast<uint32_t>(bw), static_cast<uint32_t>(std::clamp<uint64_t>(scaled, 1, bh))};
  }
  uint64_t scaled = (2 * w * bh + h) / (2 * h);
  return {static_cast<uint32_t>(std::clamp<uint64_t>(scaled, 1, bw)), static_cast<uint32_t>(bh)};
}

}  // namespace bioslogo::convert
