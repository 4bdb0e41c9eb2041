// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/memory_surface.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/format.h"
#include "preview/font8x16.h"

namespace bioslogo::preview {
namespace {

void PutWord(VesaBuffer& buffer, size_t offset, uint16_t value) {
  core::WriteLe16(buffer.data() + offset, value);
}

}  // namespace

// One byte per pixel, 307200 in all, each the index of a colour register.
MemorySurface::MemorySurface()
    : frame_(static_cast<size_t>(core::kScreenWidth) * core::kScreenHeight, 0) {}

// The frame keeps its old pixels here; DrawLogo fills the screen itself.
void MemorySurface::SetGraphicsMode() {
  operations_.push_back("mode");
  graphics_mode_ = true;
  // Setting a mode puts the window at the start of video memory.
  window_base_ = 0;
}

uint16_t MemorySurface::ProbeExtension(VesaBuffer& info) {
  operations_.push_back("probe");
  info.fill(0);
  // The buffer is already zeroed, so DrawLogo finds no signature in it and returns kNoVesa.
  if (!extension_present_) return 0x0100;
  std::memcpy(info.data(), "VESA", 4);
  PutWord(info, 4, 0x0102);  // version 1.2
  return kVesaSuccess;
}

void MemorySurface::ReadModeInfo(VesaBuffer& info) {
  operations_.push_back("info");
  info.fill(0);
  PutWord(info, 0, 0x009B);  // supported, colour, graphics, window A
  info[2] = 0x07;            // window A readable and writable
  // DrawLogo divides its window positions by this value and MoveWindow multiplies by it again, so
  // both must use the same field.
  PutWord(info, kModeInfoGranularity, granularity_kib_);
  PutWord(info, 6, 64);      // window size in KiB
  PutWord(info, 8, 0xA000);  // window A segment
  PutWord(info, 16, core::kScreenWidth);
  PutWord(info, 18, core::kScreenWidth);
  PutWord(info, 20, core::kScreenHeight);
  info[25] = 8;  // bits per pixel
}

void MemorySurface::MoveWindow(uint16_t position) {
  window_moves_.push_back(position);
  // Bank 1 at a granularity of 4 KiB arrives as position 64 / 4 = 16, giving 16 * 4 * 1024 =
  // 65536. The product is taken in 64 bits because large positions and granularities overflow 32.
  // A granularity of 0 leaves the base at 0.
  window_base_ = static_cast<uint64_t>(position) * granularity_kib_ * 1024u;
}

void MemorySurface::WriteWindowByte(uint16_t offset, uint8_t value) {
  uint64_t address = window_base_ + offset;
  // The last bank is only partly on the screen: with the base at 262144, offsets from 45056 up are
  // counted as stray and dropped.
  if (address >= frame_.size()) {
    ++stray_writes_;
    return;
  }
  frame_[static_cast<size_t>(address)] = value;
}

void MemorySurface::SetColourRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // The DAC keeps 6 bits of each component.
  registers_[index] = Rgb6{static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                           static_cast<uint8_t>(blue & 0x3F)};
}

void MemorySurface::SetBorderColour(uint8_t index) {
  operations_.push_back("border");
  border_ = index;
}

void MemorySurface::LoadFont8x16() {
  operations_.push_back("load-font");
}

// The glyphs are returned whether or not LoadFont8x16 was called; only the record shows the order.
Font8x16Info MemorySurface::GetFont8x16() {
  operations_.push_back("get-font");
  return Font8x16Info{Font8x16().data(), kFontGlyphHeight};
}

void MemorySurface::SetTextMode() {
  operations_.push_back("text");
  graphics_mode_ = false;
}

// Coordinates are not checked: x must lie in 0 to 639 and y in 0 to 479.
uint8_t MemorySurface::PixelAt(int x, int y) const {
  return frame_[static_cast<size_t>(y) * core::kScreenWidth + static_cast<size_t>(x)];
}

// Colours are looked up at call time, so a register changed after drawing recolours its pixels.
// The brightest component is 63 * 4 = 252, not 255.
std::vector<uint8_t> FrameAsRgb(const MemorySurface& surface) {
  const std::vector<uint8_t>& frame = surface.Frame();
  std::vector<uint8_t> rgb(frame.size() * 3);
  for (size_t i = 0; i < frame.size(); ++i) {
    Rgb6 c = surface.Register(frame[i]);
    rgb[3 * i] = static_cast<uint8_t>(c.red * 4);
    rgb[3 * i + 1] = static_cast<uint8_t>(c.green * 4);
    rgb[3 * i + 2] = static_cast<uint8_t>(c.blue * 4);
  }
  return rgb;
}

}  // namespace bioslogo::preview
