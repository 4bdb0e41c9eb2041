// SPDX-License-Identifier: GPL-3.0-or-later
// Small bitmap files made by the picture tests, field by field, so that every header field
// can be set to whatever a real file might carry.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/byte_order.h"

namespace bioslogo::testing {

using core::WriteLe16;
using core::WriteLe32;

struct Rgb {
  uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << int{c.red} << "," << int{c.green} << "," << int{c.blue};
  }
};

struct TestBitmap {
  uint16_t signature = 0x4D42;
  uint32_t width = 3;
  uint32_t height = 2;  // a negative height is stored as its two's complement
  uint16_t bits = 8;
  uint32_t compression = 0;
  std::optional<uint32_t> clr_used;   // default: the number of palette entries
  std::vector<uint8_t> palette;       // RGBQUAD bytes: blue, green, red, reserved
  std::vector<uint8_t> gap;           // bytes between the colour table and the pixels
  std::vector<uint8_t> pixels;        // the pixel array as stored
  std::optional<uint32_t> off_bits;   // default: right after the gap
  std::optional<size_t> truncate_to;  // cut the file to this length

  TestBitmap& Colours(const std::vector<Rgb>& colours, uint8_t reserved = 0) {
    palette.clear();
    for (const Rgb& c : colours) palette.insert(palette.end(), {c.blue, c.green, c.red, reserved});
    return *this;
  }

  // Stored rows bottom-up, each padded to a multiple of 4 with `pad`; `pixel(x, line)`
  // gives the pixel at column x of picture line `line` counted from the top.
  TestBitmap& Picture(uint32_t w, uint32_t h,
                      const std::function<uint8_t(uint32_t, uint32_t)>& pixel, uint8_t pad = 0) {
    width = w;
    height = h;
    uint32_t stride = (w + 3) / 4 * 4;
    pixels.assign(size_t{stride} * h, pad);
    for (uint32_t r = 0; r < h; ++r) {
      for (uint32_t x = 0; x < w; ++x) pixels[size_t{r} * stride + x] = pixel(x, h - 1 - r);
    }
    return *this;
  }

  uint32_t OffBits() const {
    return off_bits.value_or(static_cast<uint32_t>(54 + palette.size() + gap.size()));
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(54, 0);
    uint32_t off = OffBits();
    WriteLe16(b.data(), signature);
    WriteLe32(b.data() + 2,
              static_cast<uint32_t>(54 + palette.size() + gap.size() + pixels.size()));
    WriteLe16(b.data() + 6, 0x1234);
    WriteLe16(b.data() + 8, 0x5678);
    WriteLe32(b.data() + 10, off);
    WriteLe32(b.data() + 14, 40);
    WriteLe32(b.data() + 18, width);
    WriteLe32(b.data() + 22, height);
    WriteLe16(b.data() + 26, 1);
    WriteLe16(b.data() + 28, bits);
    WriteLe32(b.data() + 30, compression);
    WriteLe32(b.data() + 34, static_cast<uint32_t>(pixels.size()));
    WriteLe32(b.data() + 38, 2835);
    WriteLe32(b.data() + 42, 2835);
    WriteLe32(b.data() + 46, clr_used.value_or(static_cast<uint32_t>(palette.size() / 4)));
    WriteLe32(b.data() + 50, 7);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), gap.begin(), gap.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    if (truncate_to && *truncate_to < b.size()) b.resize(*truncate_to);
    return b;
  }
};

// A colour table of `n` entries, none of them black, white or the message gray.
inline std::vector<Rgb> PlainColours(size_t n) {
  std::vector<Rgb> colours;
  for (size_t i = 0; i < n; ++i) {
    colours.push_back({static_cast<uint8_t>(64 + i % 100), 64, static_cast<uint8_t>(80 + i % 7)});
  }
  return colours;
}

// An uncompressed 8-bit bitmap of w x h with a 256-entry table and pixels (x + line) % 256.
inline TestBitmap PlainBitmap(uint32_t w, uint32_t h) {
  TestBitmap t;
  t.Colours(PlainColours(256));
  t.Picture(w, h, [](uint32_t x, uint32_t line) { return static_cast<uint8_t>((x + line) % 256); });
  return t;
}

// Makes `dir` the working directory (where temporary files are made) for its lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    if (chdir(dir.c_str()) != 0) std::abort();
  }
  ~WorkingDirectory() {
    if (chdir(saved_.c_str()) != 0) std::abort();
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace bioslogo::testing
