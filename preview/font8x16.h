// SPDX-License-Identifier: GPL-3.0-or-later
// The project's own 8 x 16 character set: glyphs for the printable ASCII codes 0x20 to 0x7E,
// blank cells for every other code. Each glyph is 16 bytes, one per pixel line from the
// top, the most significant bit leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace bioslogo::preview {

constexpr uint16_t kFontGlyphHeight = 16;

// 256 glyphs of kFontGlyphHeight bytes.
const std::array<uint8_t, 256 * kFontGlyphHeight>& Font8x16();

}  // namespace bioslogo::preview
