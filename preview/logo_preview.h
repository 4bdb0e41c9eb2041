// SPDX-License-Identifier: GPL-3.0-or-later
// The logo preview: draws logo data (an 8-bit bitmap file whose first word is the
// placement code) as the BIOS shows it, on a 640 x 480 screen of 256 colours. Waiting for
// the user afterwards, the messages and the return to text mode are the caller's.
#pragma once

#include <cstdint>
#include <span>

#include "core/result.h"
#include "preview/screen_surface.h"

namespace bioslogo::preview {

// The headers of logo data as the preview reads them.
struct LogoHeader {
  uint16_t placement = 0;     // the first word
  uint32_t pixel_offset = 0;  // bfOffBits
  uint16_t bit_count = 0;
  int width = 0;        // low 16 bits of biWidth
  int height = 0;       // low 16 bits of biHeight
  uint32_t stride = 0;  // BitmapRowStride(width, bit_count)
};

// What was drawn: the facts of the information line.
struct DrawnLogo {
  uint16_t placement = 0;
  int width = 0;
  int height = 0;
  uint32_t stride = 0;
  int colours = 0;  // 2 to the power of the bit count: 256
};

// The headers of logo data, or why the preview does not draw it, tested in this order:
//   kLogoNotBitmap   no bitmap info header at offset 14: biSize 40, one plane and a bit
//                    count of 1, 4, 8, 16, 24 or 32 (data shorter than that has none);
//   kBitmapDamaged   the headers do not fit the data: it is shorter than the 54 bytes of
//                    the headers, or the pixel offset lies before their end or beyond the
//                    data's (value: the bit count);
//   kBitmapDepth     another depth than 8 bits per pixel (value: the bit count).
core::Result<LogoHeader> ReadLogoHeader(std::span<const uint8_t> logo_data);

// Draws the logo data on `screen`: sets the graphics mode, probes for the extension and
// reads the mode information; sets the 256 colour registers from the colour table (entries
// that the data does not hold before the pixels are 0), the border to black, loads the
// font, fills the screen with black, draws the picture where bits 4 to 7 of the placement
// word put it (clipped to the screen; pixels the data does not hold are 0) and the
// "Booting Progress" label when bits 0 to 3 ask for it. Black and white are the table's
// first (FindMessageColours), else 0 and 63. The screen is left in graphics mode.
//
// Errors: those of ReadLogoHeader, before the screen is touched; kNoVesa when the probe
// finds no extension (after the mode, the probe and the mode information).
core::Result<DrawnLogo> DrawLogo(std::span<const uint8_t> logo_data, ScreenSurface& screen);

}  // namespace bioslogo::preview
