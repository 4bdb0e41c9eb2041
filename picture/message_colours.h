// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the boot messages: black, white and gray, looked up in a colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bioslogo::picture {

constexpr int kNoColour = -1;

struct MessageColours {
  int black = kNoColour;
  int white = kNoColour;
  int gray = kNoColour;
};

// Walks the RGBQUAD entries (blue, green, red, reserved) of `rgbquad_table` (4 bytes an
// entry; a partial entry at the end is not one) in ascending order and takes the first
// black (all 6-bit components 0), the first white (all above 58) and the first gray (all
// exactly 42); 6-bit components are the 8-bit ones divided by 4.
MessageColours FindMessageColours(std::span<const uint8_t> rgbquad_table);

}  // namespace bioslogo::picture
