// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/bitmap_decode.h"

#include <array>
#include <bit>
#include <cstdint>
#include <new>

#include "core/bitmap_header.h"
#include "core/byte_order.h"
#include "core/format.h"

namespace bioslogo::picture {
namespace {

using core::ErrorCode;
using core::MakeError;

// Sides beyond this are refused whatever the pixel bound: the row arithmetic stays in 64 bits.
constexpr uint32_t kMaxSide = 1u << 24;

struct Layout {
  core::BitmapHeader header;
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  uint32_t colours = 0;  // entries of the colour table that the pixels use
};

core::Error Damaged() {
  return MakeError(ErrorCode::kBitmapDamaged);
}

bool DepthGoesWith(uint16_t bits, uint32_t compression) {
  switch (compression) {
    case core::kBiRgb:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case core::kBiRle8:
      return bits == 8;
    case core::kBiRle4:
      return bits == 4;
    case core::kBiBitFields:
    case core::kBiAlphaBitFields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

core::Result<Layout> ReadLayout(std::span<const uint8_t> file) {
  if (file.size() < 2 || core::ReadLe16(file.data()) != core::kBitmapSignature) {
    return MakeError(ErrorCode::kNotBitmap);
  }
  core::Result<core::BitmapHeader> header = core::ParseAnyBitmapHeader(file);
  if (!header) return Damaged();
  Layout l;
  l.header = *header;
  const core::BitmapHeader& h = l.header;
  if (!DepthGoesWith(h.bit_count, h.compression)) return Damaged();
  const int32_t height = h.signed_height;
  const int32_t width = h.signed_width;
  if (width <= 0 || height == 0 || height == INT32_MIN) return Damaged();
  l.width = static_cast<uint32_t>(width);
  l.top_down = height < 0;
  l.height = static_cast<uint32_t>(height < 0 ? -height : height);
  if (l.width > kMaxSide || l.height > kMaxSide) return Damaged();
  // RLE rows are stored bottom-up only.
  if (l.top_down && (h.compression == core::kBiRle8 || h.compression == core::kBiRle4)) {
    return Damaged();
  }
  if (h.off_bits < h.colour_table_at || h.off_bits > file.size()) return Damaged();
  if (h.bit_count <= 8) {
    // A table of biClrUsed entries must lie before the pixels; without the count (and after
    // a core header, which has none) the table takes what lies there, up to the depth's.
    const uint32_t most = 1u << h.bit_count;
    if (h.clr_used > most) return Damaged();
    const uint32_t there = (h.off_bits - h.colour_table_at) / h.colour_entry_bytes;
    if (h.clr_used == 0) {
      l.colours = there < most ? there : most;
    } else if (h.clr_used > there) {
      return Damaged();
    } else {
      l.colours = h.clr_used;
    }
  }
  return l;
}

// One channel of a bit-field pixel: its mask's place and the largest value it holds.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t largest = 0;
  uint8_t Value(uint32_t pixel, uint8_t none) const {
    if (largest == 0) return none;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + largest / 2) / largest);
  }
};

Channel ChannelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.largest = mask >> c.shift;
  return c;
}

using Palette = std::array<std::array<uint8_t, 3>, 256>;

Palette ReadPalette(std::span<const uint8_t> file, const Layout& l) {
  Palette palette{};
  for (uint32_t i = 0; i < l.colours; ++i) {
    const uint8_t* q =
        file.data() + l.header.colour_table_at + size_t{i} * l.header.colour_entry_bytes;
    palette[i] = {q[2], q[1], q[0]};
  }
  return palette;
}

void Put(uint8_t* to, const std::array<uint8_t, 3>& colour) {
  to[0] = colour[0];
  to[1] = colour[1];
  to[2] = colour[2];
}

// The uncompressed rows: every row must lie in the file, the last one's padding aside.
core::Status DecodeRows(std::span<const uint8_t> file, const Layout& l, DecodedBitmap& out) {
  const core::BitmapHeader& h = l.header;
  const uint32_t bits = h.bit_count;
  const uint64_t row_bytes = (uint64_t{l.width} * bits + 7) / 8;
  const uint64_t stride = (uint64_t{l.width} * bits + 31) / 32 * 4;
  if (stride * (l.height - 1) + row_bytes > file.size() - h.off_bits) return Damaged();

  const Palette palette = bits <= 8 ? ReadPalette(file, l) : Palette{};
  const bool fields =
      h.compression == core::kBiBitFields || h.compression == core::kBiAlphaBitFields;
  uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0;
  if (bits == 16 && !fields) {
    red = 0x7C00;
    green = 0x03E0;
    blue = 0x001F;
  } else if (fields) {
    red = h.red_mask;
    green = h.green_mask;
    blue = h.blue_mask;
    alpha = h.alpha_mask;
  }
  const Channel r = ChannelOf(red), g = ChannelOf(green), b = ChannelOf(blue), a = ChannelOf(alpha);
  out.has_alpha = a.largest != 0;

  for (uint32_t y = 0; y < l.height; ++y) {
    const uint8_t* row = file.data() + h.off_bits + stride * y;
    const uint32_t line = l.top_down ? y : l.height - 1 - y;
    uint8_t* to = out.rgba.data() + size_t{line} * l.width * 4;
    for (uint32_t x = 0; x < l.width; ++x, to += 4) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const uint32_t bit = x * bits;
          const uint32_t shift = 8 - bits - bit % 8;
          const uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
          if (index < l.colours) Put(to, palette[index]);
          break;
        }
        case 24:
          to[0] = row[3 * x + 2];
          to[1] = row[3 * x + 1];
          to[2] = row[3 * x];
          break;
        default: {
          const uint32_t pixel = bits == 16 ? core::ReadLe16(row + 2 * size_t{x})
                                            : core::ReadLe32(row + 4 * size_t{x});
          to[0] = r.Value(pixel, 0);
          to[1] = g.Value(pixel, 0);
          to[2] = b.Value(pixel, 0);
          to[3] = a.Value(pixel, 255);
          break;
        }
      }
    }
  }
  return {};
}

// RLE8 and RLE4 data from off_bits to the end of the file. Pixels past a row's end are
// dropped, the data ends at the end-of-bitmap escape, after the last row or with the file.
core::Status DecodeRle(std::span<const uint8_t> file, const Layout& l, DecodedBitmap& out) {
  const Palette palette = ReadPalette(file, l);
  const bool four = l.header.compression == core::kBiRle4;
  size_t at = l.header.off_bits;
  const size_t end = file.size();
  uint32_t x = 0, y = 0;  // y counts stored rows, the bottom one first
  auto pixel = [&](uint32_t index) {
    if (x < l.width && y < l.height && index < l.colours) {
      Put(out.rgba.data() + (size_t{l.height - 1 - y} * l.width + x) * 4, palette[index]);
    }
    ++x;
  };
  while (y < l.height) {
    if (end - at < 2) return {};  // the data ends without its end-of-bitmap escape
    const uint8_t count = file[at];
    const uint8_t value = file[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < l.width; ++i) {
        pixel(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    switch (value) {
      case 0:  // end of the row
        x = 0;
        ++y;
        break;
      case 1:  // end of the bitmap
        return {};
      case 2:  // delta: right and up
        if (end - at < 2) return Damaged();
        x += file[at];
        y += file[at + 1];
        at += 2;
        break;
      default: {  // absolute: `value` pixels, their bytes padded to a 16-bit boundary
        const size_t bytes = four ? (size_t{value} + 1) / 2 : value;
        const size_t padded = (bytes + 1) / 2 * 2;
        if (end - at < bytes) return Damaged();
        for (uint32_t i = 0; i < value; ++i) {
          const uint8_t byte = file[at + (four ? i / 2 : i)];
          pixel(four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
        }
        at += end - at < padded ? end - at : padded;
        break;
      }
    }
  }
  return {};
}

}  // namespace

core::Result<DecodedBitmap> DecodeBitmap(std::span<const uint8_t> file, uint64_t max_pixels) {
  core::Result<Layout> l = ReadLayout(file);
  if (!l) return l.error();
  const uint64_t pixels = uint64_t{l->width} * l->height;
  if (pixels > max_pixels) return MakeError(ErrorCode::kPictureTooLarge, pixels, max_pixels);
  DecodedBitmap out;
  out.width = l->width;
  out.height = l->height;
  if (pixels > SIZE_MAX / 4) return MakeError(ErrorCode::kOutOfMemory);
  try {
    out.rgba.assign(static_cast<size_t>(pixels * 4), 0);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::kOutOfMemory);
  }
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  const uint32_t compression = l->header.compression;
  const core::Status done = compression == core::kBiRle8 || compression == core::kBiRle4
                                ? DecodeRle(file, *l, out)
                                : DecodeRows(file, *l, out);
  if (!done) return done.error();
  return out;
}

}  // namespace bioslogo::picture
