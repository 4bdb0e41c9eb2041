// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/logo_preview.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/bitmap_header.h"
#include "core/byte_order.h"
#include "core/format.h"
#include "picture/bitmap_geometry.h"
#include "picture/message_colours.h"

namespace bioslogo::preview {
namespace {

using core::kScreenHeight;
using core::kScreenWidth;

constexpr uint32_t kPlanes = 1;
constexpr uint16_t kShownBitCounts[] = {1, 4, 8, 16, 24, 32};
// The colour table that the preview reads: 256 entries from offset 54.
constexpr size_t kTableBytes = 4 * size_t{core::kPaletteEntries};

constexpr int kLabelRow = 22;
constexpr int kLabelColumn = 42;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 18;
constexpr int kGlyphLines = 16;
constexpr char kLabel[] = "Booting Progress";

constexpr int kDefaultBlack = 0;
constexpr int kDefaultWhite = 63;

// The screen as the drawing steps use it: the surface and the granularity of its window.
struct Canvas {
  ScreenSurface& screen;
  int16_t granularity_kib;
};

// One pixel at linear address `address`: the window is moved only when the address lies in
// another bank than the one it shows.
void WritePixel(Canvas& canvas, uint32_t address, uint8_t colour) {
  int bank = static_cast<int>(address / kWindowSize);
  if (bank != canvas.screen.preview.window_bank) {
    // 16-bit signed arithmetic, as the window function takes it.
    int16_t scaled = static_cast<int16_t>(bank * 64);
    int16_t position = static_cast<int16_t>(scaled / canvas.granularity_kib);
    canvas.screen.MoveWindow(static_cast<uint16_t>(position));
    canvas.screen.preview.window_bank = bank;
  }
  canvas.screen.WriteWindowByte(static_cast<uint16_t>(address % kWindowSize), colour);
}

uint32_t Address(int x, int y) {
  return static_cast<uint32_t>(y * kScreenWidth + x);
}

void FillRect(Canvas& canvas, int x, int y, int width, int height, uint8_t colour) {
  for (int line = 0; line < height; ++line) {
    uint32_t address = Address(x, y + line);
    for (int column = 0; column < width; ++column) WritePixel(canvas, address++, colour);
  }
}

// Copies `out.size()` bytes at `offset` of the data; what lies beyond its end is 0.
void ReadAt(std::span<const uint8_t> data, uint64_t offset, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  if (offset >= data.size()) return;
  size_t available = static_cast<size_t>(std::min<uint64_t>(out.size(), data.size() - offset));
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), available, out.begin());
}

struct Placement {
  int x = 0;
  int y = 0;
};

// Bits 4 to 7 of the placement word choose the position. For a picture that fits the
// screen this is the 16-bit unsigned arithmetic of the BIOS; a bigger one gets negative
// coordinates and is clipped when drawn.
Placement PlacePicture(uint16_t placement_word, int width, int height) {
  int free_x = kScreenWidth - width;
  int free_y = kScreenHeight - height;
  switch ((placement_word >> 4) & 0x0F) {
    case 1:
      return {0, 0};
    case 2:
      return {free_x, 0};
    case 3:
      return {free_x, free_y};
    case 4:
      return {0, free_y};
    default:
      return {free_x / 2, free_y / 2};
  }
}

// Draws the picture with its top line (the last stored row) first. Only the part on the
// screen is read and written.
void DrawPicture(Canvas& canvas, std::span<const uint8_t> data, const LogoHeader& header,
                 Placement at) {
  int first_column = std::max(0, at.x);
  int end_column = std::min(kScreenWidth, at.x + header.width);
  if (first_column >= end_column) return;
  size_t span = static_cast<size_t>(end_column - first_column);
  uint64_t skipped = static_cast<uint64_t>(first_column - at.x);
  std::vector<uint8_t> row(span);
  for (int k = std::max(0, -at.y); k < header.height && at.y + k < kScreenHeight; ++k) {
    uint64_t stored_row = static_cast<uint64_t>(header.height - 1 - k);
    uint64_t offset = header.pixel_offset + stored_row * header.stride + skipped;
    ReadAt(data, offset, row);
    uint32_t address = Address(first_column, at.y + k);
    for (uint8_t value : row) WritePixel(canvas, address++, value);
  }
}

void DrawLabel(Canvas& canvas, const Font8x16Info& font, uint8_t white, uint8_t black) {
  if (font.glyphs == nullptr) return;
  int lines = std::min<int>(font.bytes_per_glyph, kGlyphLines);
  int top = kLabelRow * kCellHeight;
  for (int i = 0; kLabel[i] != '\0'; ++i) {
    int left = (kLabelColumn + i) * kCellWidth;
    const uint8_t* glyph =
        font.glyphs + static_cast<size_t>(static_cast<uint8_t>(kLabel[i])) * font.bytes_per_glyph;
    for (int line = 0; line < lines; ++line) {
      uint32_t address = Address(left, top + line);
      for (int bit = 0; bit < kCellWidth; ++bit) {
        bool set = (glyph[line] & (0x80u >> bit)) != 0;
        WritePixel(canvas, address++, set ? white : black);
      }
    }
  }
}

}  // namespace

core::Result<LogoHeader> ReadLogoHeader(std::span<const uint8_t> logo_data) {
  const core::BitmapHeader fields = core::ReadBitmapHeaderZeroFilled(logo_data);
  LogoHeader header;
  header.bit_count = fields.bit_count;
  const bool has_info_header =
      fields.held >= core::kBiBitCountAt + 2 && fields.info_size == core::kBitmapInfoHeaderBytes &&
      fields.planes == kPlanes &&
      std::find(std::begin(kShownBitCounts), std::end(kShownBitCounts), header.bit_count) !=
          std::end(kShownBitCounts);
  if (!has_info_header) return core::MakeError(core::ErrorCode::kLogoNotBitmap);

  header.placement = fields.type;
  header.pixel_offset = fields.off_bits;
  header.width = fields.low_width;
  header.height = fields.low_height;
  header.stride = picture::BitmapRowStride(static_cast<uint32_t>(header.width), header.bit_count);
  // Headers that do not fit the data cannot be drawn from.
  if (logo_data.size() < core::kBitmapHeadersBytes ||
      header.pixel_offset < core::kBitmapHeadersBytes || header.pixel_offset > logo_data.size()) {
    return core::MakeError(core::ErrorCode::kBitmapDamaged, header.bit_count);
  }
  if (header.bit_count != 8)
    return core::MakeError(core::ErrorCode::kBitmapDepth, header.bit_count);
  return header;
}

core::Result<DrawnLogo> DrawLogo(std::span<const uint8_t> logo_data, ScreenSurface& screen) {
  core::Result<LogoHeader> read = ReadLogoHeader(logo_data);
  if (!read) return read.error();
  const LogoHeader& header = *read;

  screen.SetGraphicsMode();
  VesaBuffer probe{};
  uint16_t probe_result = screen.ProbeExtension(probe);
  VesaBuffer mode_info{};
  screen.ReadModeInfo(mode_info);
  bool present = probe_result == kVesaSuccess && probe[0] == 'V' && probe[1] == 'E' &&
                 probe[2] == 'S' && probe[3] == 'A';
  if (!present) return core::MakeError(core::ErrorCode::kNoVesa);
  auto granularity = static_cast<int16_t>(core::ReadLe16(mode_info.data() + kModeInfoGranularity));
  // A granularity of 0 would divide by zero; take the window's own size then.
  Canvas canvas{screen, granularity != 0 ? granularity : int16_t{64}};

  // Colour entries at or beyond the pixel offset are not part of the table: they read as 0.
  std::array<uint8_t, kTableBytes> table{};
  const size_t table_end =
      std::min<size_t>(header.pixel_offset - core::kColourTableAt, kTableBytes);
  std::copy_n(logo_data.begin() + core::kColourTableAt, table_end, table.begin());
  for (uint32_t i = 0; i < core::kPaletteEntries; ++i) {
    const uint8_t* entry = table.data() + 4 * i;  // blue, green, red, reserved
    screen.SetColourRegister(static_cast<uint8_t>(i), static_cast<uint8_t>(entry[2] / 4),
                             static_cast<uint8_t>(entry[1] / 4),
                             static_cast<uint8_t>(entry[0] / 4));
  }
  // Gray is the third message colour; only the boot messages use it, and the preview
  // draws none.
  picture::MessageColours found = picture::FindMessageColours(table);
  auto black =
      static_cast<uint8_t>(found.black != picture::kNoColour ? found.black : kDefaultBlack);
  auto white =
      static_cast<uint8_t>(found.white != picture::kNoColour ? found.white : kDefaultWhite);

  screen.SetBorderColour(black);
  screen.LoadFont8x16();
  Font8x16Info font = screen.GetFont8x16();

  FillRect(canvas, 0, 0, kScreenWidth, kScreenHeight, black);
  Placement at = PlacePicture(header.placement, header.width, header.height);
  DrawPicture(canvas, logo_data, header, at);
  if ((header.placement & 0x0F) != 0) DrawLabel(canvas, font, white, black);

  DrawnLogo drawn;
  drawn.placement = header.placement;
  drawn.width = header.width;
  drawn.height = header.height;
  drawn.stride = header.stride;
  drawn.colours = 1 << header.bit_count;
  return drawn;
}

}  // namespace bioslogo::preview
