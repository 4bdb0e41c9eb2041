// SPDX-License-Identifier: GPL-3.0-or-later
// The screen operations that the logo preview draws with: a 640 x 480 screen of 256
// colours reached through a 64 KiB window, 256 colour registers of 6 bits, the border
// colour, the 8 x 16 font and text mode. On a PC these are the VESA extension, the video
// BIOS and the VGA colour registers; here they are served by a memory frame
// (memory_surface.h), which the programs show on a terminal. Waiting for the user (a key,
// a pause) is not a screen operation: the programs wait themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bioslogo::preview {

constexpr uint32_t kWindowSize = 65536;

// The 256-byte buffers of the extension's probe and mode information.
using VesaBuffer = std::array<uint8_t, 256>;
// What the probe's AX holds when the extension answered.
constexpr uint16_t kVesaSuccess = 0x004F;
// Offset of the window granularity (KiB, 16-bit word) in the mode information.
constexpr size_t kModeInfoGranularity = 4;

struct Font8x16Info {
  const uint8_t* glyphs = nullptr;  // glyph of code c at c * bytes_per_glyph; null: no font
  uint16_t bytes_per_glyph = 0;     // the glyph height
};

// What the preview keeps on a screen from one call to the next: the bank that the window
// shows, -1 before the first move.
struct PreviewState {
  int window_bank = -1;
};

class ScreenSurface {
 public:
  virtual ~ScreenSurface() = default;

  // Sets the 640 x 480 x 256 mode (its result is not examined).
  virtual void SetGraphicsMode() = 0;
  // Probes for the extension; returns AX and fills `info` (present: AX == kVesaSuccess and
  // the buffer begins with "VESA").
  virtual uint16_t ProbeExtension(VesaBuffer& info) = 0;
  // Fills the mode information of the 640 x 480 x 256 mode.
  virtual void ReadModeInfo(VesaBuffer& info) = 0;
  // Moves the window to `position`, in units of the window granularity.
  virtual void MoveWindow(uint16_t position) = 0;
  // Stores one byte at `offset` of the window.
  virtual void WriteWindowByte(uint16_t offset, uint8_t value) = 0;
  // Sets colour register `index` to 6-bit red, green and blue.
  virtual void SetColourRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) = 0;
  virtual void SetBorderColour(uint8_t index) = 0;
  virtual void LoadFont8x16() = 0;
  virtual Font8x16Info GetFont8x16() = 0;
  // Back to text mode 3 (unless the screen is in mode 3 already). The preview never calls
  // it: whoever shows the picture decides when the screen goes back to text.
  virtual void SetTextMode() = 0;

  // Explicit state of the preview that belongs to this screen.
  PreviewState preview;
};

}  // namespace bioslogo::preview
