// SPDX-License-Identifier: GPL-3.0-or-later
// Logo data made by the tests: an 8-bit bitmap file with the placement word in its first
// two bytes, laid out as the logo member holds it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bioslogo::testing {

struct LogoRecipe {
  uint16_t placement = 0;
  int width = 320;
  int height = 200;
  uint16_t bit_count = 8;
  // 8-bit red, green, blue of each colour-table entry written; the table's length.
  std::vector<std::array<uint8_t, 3>> colours;
  // Value of the pixel at column x of picture line `line` (0 is the top line).
  std::function<uint8_t(int x, int line)> pixel;
};

// Entries: index 5 black, index 9 white, every other entry neither black, white nor gray.
std::vector<std::array<uint8_t, 3>> StandardColours();
constexpr uint8_t kStandardBlack = 5;
constexpr uint8_t kStandardWhite = 9;
// Pixel values 10 to 209: never the black or white entry.
uint8_t StandardPixel(int x, int line);

// The logo data: file header, info header, colour table, then the stored rows bottom-up,
// ending right after the last pixel of the top line.
std::vector<uint8_t> BuildLogoData(const LogoRecipe& recipe);

// Offset of the pixel rows in logo data made by BuildLogoData.
uint32_t PixelOffset(const LogoRecipe& recipe);

using Frame = std::vector<uint8_t>;

// The screen that the preview should leave: black everywhere, the picture at (x, y) as far
// as it lies on the screen, and the "Booting Progress" label when asked for.
struct ExpectedScreen {
  int x = 0;
  int y = 0;
  bool label = false;
  uint8_t black = kStandardBlack;
  uint8_t white = kStandardWhite;
  // Bytes of the stored pixel rows that the file really holds (the rest read as 0).
  uint64_t pixel_bytes = UINT64_MAX;
};
Frame ExpectedFrame(const LogoRecipe& recipe, const ExpectedScreen& expected);

// Empty when the frames are equal; otherwise where they first differ.
std::string FrameDifference(const Frame& actual, const Frame& expected);

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutDword(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace bioslogo::testing
