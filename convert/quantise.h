// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded picture as an 8-bit Windows bitmap: a colour table of at most 256 entries
// chosen for the picture (libimagequant, with dithering), and the pixels as indices.
//
// Entry 0 is always black (0, 0, 0), whether the picture uses it or not: the preview and a
// BIOS fill the screen around the logo with the table's black (or entry 0), so the logo
// stands on black.
//
// With message_colours, black (0, 0, 0), white (252, 252, 252) and gray (168, 168, 168) are
// fixed colours of the table, in its first three entries in that order. The insertion
// looks for the boot messages' colours as the first entry whose 6-bit components are all
// 0, all above 58 and all exactly 42 (8-bit / 4): these three entries are the ones it
// finds, so inserting the bitmap with the /a2 or /a3 codes changes no pixel and no colour.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/picture.h"
#include "core/result.h"

namespace bioslogo::convert {

constexpr int kMinColours = 2;
constexpr int kMaxColours = 256;

// The colours of the boot messages, red, green and blue.
constexpr std::array<uint8_t, 3> kMessageBlack = {0, 0, 0};
constexpr std::array<uint8_t, 3> kMessageWhite = {252, 252, 252};
constexpr std::array<uint8_t, 3> kMessageGray = {168, 168, 168};
// The table needs room for the three of them.
constexpr int kMinColoursWithMessages = 3;

struct QuantiseOptions {
  int colours = kMaxColours;     // entries of the table at most; taken into 2..256
  bool dither = true;            // error diffusion between the table's colours
  bool gray = false;             // a gray picture: every entry has red = green = blue
  bool message_colours = false;  // black, white and gray as entries 0, 1 and 2
};

// The bytes of an uncompressed 8-bit bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER
// (biClrUsed = the entries of the table), the colour table, the rows bottom-up, each padded
// to a multiple of 4 bytes. Alpha below 255 is put over black first. Errors: kBitmapTooWide
// or kBitmapTooHigh (value: the side) beyond 640 x 480, kPictureUnreadable for an empty
// picture or one whose bytes do not match its size, kOutOfMemory.
core::Result<std::vector<uint8_t>> QuantiseToBitmap(const RgbaPicture& picture,
                                                    const QuantiseOptions& options);

// Quantises the sizes of one picture that a fit tries into one table: the table is chosen for
// the first picture, as QuantiseToBitmap chooses it (so the first bitmap is the one
// QuantiseToBitmap makes), and every later picture is put into that table, dithered alike.
// Choosing the table takes most of a quantisation's time, putting pixels into it a fraction.
// A gray picture in 256 colours takes every gray level each time, as QuantiseToBitmap does.
class TableKeepingQuantiser {
 public:
  explicit TableKeepingQuantiser(const QuantiseOptions& options);
  ~TableKeepingQuantiser();
  TableKeepingQuantiser(const TableKeepingQuantiser&) = delete;
  TableKeepingQuantiser& operator=(const TableKeepingQuantiser&) = delete;

  // The bitmap file of `picture`, with QuantiseToBitmap's errors; a picture that fails
  // leaves the table as it was.
  core::Result<std::vector<uint8_t>> Bitmap(const RgbaPicture& picture);

 private:
  struct Table;
  QuantiseOptions options_;
  std::unique_ptr<Table> table_;
};

}  // namespace bioslogo::convert
