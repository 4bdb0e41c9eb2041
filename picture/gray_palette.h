// SPDX-License-Identifier: GPL-3.0-or-later
// The two colour-table steps of the conversion: turning the table gray (/s) and making room
// for the colours of the boot messages (the /a codes).
//
// The weighted terms are the exact products of an 8-bit component and the double-precision
// weights 0.3, 0.59 and 0.11 (for the brightness also divided by 4), truncated toward zero.
// The doubles of 0.3 and 0.59 lie just below them and that of 0.11 just above, so the terms
// are the truncated decimal products, one less where a product below is a whole number
// above 0. They are computed in integers, which gives exactly those values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/bitmap_layout.h"

namespace bioslogo::picture {

uint32_t RedTerm(uint32_t v);           // v x 0.3
uint32_t GreenTerm(uint32_t v);         // v x 0.59
uint32_t BlueTerm(uint32_t v);          // v x 0.11
uint32_t RedQuarterTerm(uint32_t v);    // v x 0.3 / 4
uint32_t GreenQuarterTerm(uint32_t v);  // v x 0.59 / 4
uint32_t BlueQuarterTerm(uint32_t v);   // v x 0.11 / 4

// The gray level of a colour (0 to 254) and its brightness in 6-bit units (0 to 63).
uint32_t GrayLevel(uint8_t red, uint8_t green, uint8_t blue);
uint32_t Brightness(uint8_t red, uint8_t green, uint8_t blue);

// Turns the RGBQUADs (blue, green, red, reserved; 4 bytes an entry) of `rgbquad_table`
// gray; rgbReserved is kept.
void GrayPalette(std::span<uint8_t> rgbquad_table);

// Makes sure the colour table of the loaded bitmap holds black, white and the gray 42, 42,
// 42 (6-bit), merging the darkest colours of the picture into one to free entries when it
// has to: at a threshold of 3, then 4 and on up to 63, the colours of the picture that are
// no message colour and no brighter than the threshold are merged into the first of them
// met from the top line down, until the free entries take the missing colours. Changes
// entries, their in-use marks (rgbReserved) and pixel values in place; pads the bitmap to
// its picture first. Pixel values beyond the colour table are left as they are and take no
// part. False when the table cannot take the missing colours even with every other colour
// of the picture merged into one (fewer than four entries).
//
// The picture is walked once, for the order in which its values are first met; every
// threshold is answered from that order, and the merged values are written in one more
// walk at the end.
bool ReserveMessageColours(std::vector<uint8_t>& bitmap, const BitmapLayout& layout);

}  // namespace bioslogo::picture
