// SPDX-License-Identifier: GPL-3.0-or-later
// A screen in memory: 640 x 480 bytes, 256 colour registers of 6 bits, a 64 KiB window
// moved by the granularity that its mode information reports, and the project's 8 x 16
// font. It records what was done, for tests and for the views of the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview/screen_surface.h"

namespace bioslogo::preview {

struct Rgb6 {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb6&) const = default;
};

class MemorySurface : public ScreenSurface {
 public:
  MemorySurface();

  void SetGraphicsMode() override;
  uint16_t ProbeExtension(VesaBuffer& info) override;
  void ReadModeInfo(VesaBuffer& info) override;
  void MoveWindow(uint16_t position) override;
  void WriteWindowByte(uint16_t offset, uint8_t value) override;
  void SetColourRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) override;
  void SetBorderColour(uint8_t index) override;
  void LoadFont8x16() override;
  Font8x16Info GetFont8x16() override;
  void SetTextMode() override;

  // Settings.
  void SetExtensionPresent(bool present) { extension_present_ = present; }
  void SetGranularity(uint16_t kib) { granularity_kib_ = kib; }

  // What was done.
  const std::vector<uint8_t>& Frame() const { return frame_; }
  uint8_t PixelAt(int x, int y) const;
  Rgb6 Register(int index) const { return registers_[static_cast<size_t>(index) & 0xFF]; }
  const std::vector<uint16_t>& WindowMoves() const { return window_moves_; }
  // The operations other than pixels, registers and window moves, in order: "mode",
  // "probe", "info", "border", "load-font", "get-font", "text", and those that a screen
  // built on this one adds (RecordOperation).
  const std::vector<std::string>& Operations() const { return operations_; }
  // Stores that fell beyond the 640 x 480 screen.
  uint64_t StrayWrites() const { return stray_writes_; }
  bool InGraphicsMode() const { return graphics_mode_; }
  std::optional<uint8_t> BorderColour() const { return border_; }

 protected:
  // For a screen built on this one that has operations of its own (the waits of a program):
  // they go into the same record.
  void RecordOperation(std::string operation) { operations_.push_back(std::move(operation)); }

 private:
  std::vector<uint8_t> frame_;
  Rgb6 registers_[256];
  std::vector<uint16_t> window_moves_;
  std::vector<std::string> operations_;
  uint64_t stray_writes_ = 0;
  uint64_t window_base_ = 0;
  uint16_t granularity_kib_ = 64;
  bool extension_present_ = true;
  bool graphics_mode_ = false;
  std::optional<uint8_t> border_;
};

// The frame as the screen shows it: 640 x 480 pixels of 8-bit red, green and blue, each
// colour register's 6-bit value multiplied by 4.
std::vector<uint8_t> FrameAsRgb(const MemorySurface& surface);

}  // namespace bioslogo::preview
