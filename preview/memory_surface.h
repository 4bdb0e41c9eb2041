// A screen in memory: 640 x 480 bytes, 256 colour registers of 6 bits, a 64 KiB window
// moved by the granularity that its mode information reports, and the project's 8 x 16
// font. Keys and pauses come from the console, or from a script for tests and tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview/screen_surface.h"

namespace bioslogo {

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
  int ReadKey() override;
  void Pause(int milliseconds) override;

  // Settings. Scripted keys replace the console: ReadKey hands them out in order, then
  // kNoKey, and pauses are only recorded.
  void ScriptKeys(std::vector<int> keys);
  void SetExtensionPresent(bool present) { extension_present_ = present; }
  void SetGranularity(uint16_t kib) { granularity_kib_ = kib; }

  // What was done, for tests and for the views of the frame.
  const std::vector<uint8_t>& Frame() const { return frame_; }
  uint8_t PixelAt(int x, int y) const;
  Rgb6 Register(int index) const { return registers_[static_cast<size_t>(index) & 0xFF]; }
  const std::vector<uint16_t>& WindowMoves() const { return window_moves_; }
  // The operations other than pixels, registers and window moves, in order: "mode",
  // "probe", "info", "border", "load-font", "get-font", "text", "key", "pause:MS".
  const std::vector<std::string>& Operations() const { return operations_; }
  // Stores that fell beyond the 640 x 480 screen.
  uint64_t StrayWrites() const { return stray_writes_; }
  bool InGraphicsMode() const { return graphics_mode_; }
  std::optional<uint8_t> BorderColour() const { return border_; }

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
  bool scripted_ = false;
  std::vector<int> keys_;
  size_t next_key_ = 0;
};

}  // namespace bioslogo
