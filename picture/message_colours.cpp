// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/message_colours.h"

namespace bioslogo::picture {

// Integer division by 4 drops the low two bits, so black takes 8-bit components 0 to 3, white 236
// to 255 and gray 168 to 171. The kNoColour tests keep the first match when later entries repeat a
// colour.
MessageColours FindMessageColours(std::span<const uint8_t> rgbquad_table) {
  MessageColours found;
  const size_t entries = rgbquad_table.size() / 4;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* q = rgbquad_table.data() + 4 * i;
    int b = q[0] / 4, g = q[1] / 4, r = q[2] / 4;
    int index = static_cast<int>(i);
    if (found.black == kNoColour && r == 0 && g == 0 && b == 0) found.black = index;
    if (found.white == kNoColour && r > 58 && g > 58 && b > 58) found.white = index;
    if (found.gray == kNoColour && r == 42 && g == 42 && b == 42) found.gray = index;
  }
  return found;
}

}  // namespace bioslogo::picture
