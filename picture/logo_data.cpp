// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/logo_data.h"

#include <cstring>
#include <optional>

#include "core/bitmap_header.h"
#include "core/byte_order.h"
#include "core/format.h"
#include "core/placement.h"
#include "picture/bitmap_layout.h"
#include "picture/gray_palette.h"

namespace bioslogo::picture {
namespace {

// Turns a bitmap into logo data and swaps the first word of such data between signature and
// placement code. BuildLogoData edits its own copy of the bitmap, then copies the prefix and rows
// into a fresh buffer. StampPlacement and RestoreSignature change only the first word, after
// growing shorter data to two bytes.
constexpr size_t kWordBytes = 2;

void WriteFirstWord(std::vector<uint8_t>& data, uint16_t word) {
  if (data.size() < kWordBytes) data.resize(kWordBytes, 0);
  core::WriteLe16(data.data(), word);
}

}  // namespace

core::Result<std::vector<uint8_t>> BuildLogoData(std::vector<uint8_t> bitmap, bool gray,
                                                 uint16_t placement) {
  std::optional<BitmapLayout> found = ReadBitmapLayout(bitmap);
  if (!found) return core::MakeError(core::ErrorCode::kBitmapDamaged);
  const BitmapLayout& layout = *found;
  // Padding comes before the span below is taken, because a resize may move the buffer.
  PadToPicture(bitmap, layout);

  std::span<uint8_t> table(bitmap.data() + core::kColourTableAt, 4 * size_t{layout.colours});
  // ReserveMessageColours takes a zero mark as a free entry, so leftover values here would make
  // entries look taken.
  for (uint32_t i = 0; i < layout.colours; ++i) table[4 * size_t{i} + 3] = 0;
  // Gray comes first: a reserved white of 252 would otherwise turn into 75 + 148 + 27 = 250.
  if (gray) GrayPalette(table);
  if (core::IsWithBootMessages(placement) && !ReserveMessageColours(bitmap, layout)) {
    return core::MakeError(core::ErrorCode::kNotEnoughColours);
  }

  // The prefix as modified, then the rows from the top line down; the bytes between the
  // rows stay zero.
  std::vector<uint8_t> logo(PictureEnd(layout), 0);
  std::memcpy(logo.data(), bitmap.data(), layout.off_bits);
  for (uint32_t r = layout.height; r-- > 0;) {
    size_t at = PixelOffset(layout, r, 0);
    std::memcpy(logo.data() + at, bitmap.data() + at, layout.width);
  }
  return logo;
}

uint16_t StampPlacement(std::vector<uint8_t>& logo_data, uint16_t placement) {
  // The old word is read before the write below replaces it.
  const uint16_t old_word = core::ReadBitmapHeaderZeroFilled(logo_data).type;
  WriteFirstWord(logo_data, placement);
  return old_word;
}

void RestoreSignature(std::vector<uint8_t>& logo_data) {
  WriteFirstWord(logo_data, core::kBitmapSignature);
}

}  // namespace bioslogo::picture
