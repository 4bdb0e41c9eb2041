#include "preview/logo_preview.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "app/console.h"
#include "app/file_util.h"
#include "picture/bitmap_geometry.h"
#include "picture/message_colours.h"

namespace bioslogo {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kHeadersSize = 54;  // file header and BITMAPINFOHEADER
constexpr uint32_t kColourEntries = 256;
// What the preview reads after the file header: the info header and 256 colour entries.
constexpr size_t kPrefixSize = kHeadersSize - kFileHeaderSize + 4 * kColourEntries;
// Offsets within that prefix.
constexpr size_t kWidthAt = 4;
constexpr size_t kHeightAt = 8;
constexpr size_t kBitCountAt = 14;
constexpr size_t kColourTableAt = kHeadersSize - kFileHeaderSize;

constexpr int kLabelRow = 22;
constexpr int kLabelColumn = 42;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 18;
constexpr int kGlyphLines = 16;
constexpr char kLabel[] = "Booting Progress";

constexpr int kDefaultBlack = 0;
constexpr int kDefaultWhite = 63;

uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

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

// Reads `count` bytes at `offset` into `out`; what lies beyond the file's end stays 0.
void ReadAt(FILE* file, uint64_t offset, uint64_t file_length, uint8_t* out, size_t count) {
  std::fill(out, out + count, uint8_t{0});
  if (offset >= file_length) return;
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return;
  size_t available = static_cast<size_t>(std::min<uint64_t>(count, file_length - offset));
  size_t got = std::fread(out, 1, available, file);
  (void)got;  // a short read leaves zeros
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
void DrawPicture(Canvas& canvas, FILE* file, uint64_t file_length, uint32_t pixel_offset, int width,
                 int height, uint32_t stride, Placement at) {
  int first_column = std::max(0, at.x);
  int end_column = std::min(kScreenWidth, at.x + width);
  if (first_column >= end_column) return;
  size_t span = static_cast<size_t>(end_column - first_column);
  uint64_t skipped = static_cast<uint64_t>(first_column - at.x);
  std::vector<uint8_t> row(span);
  for (int k = std::max(0, -at.y); k < height && at.y + k < kScreenHeight; ++k) {
    uint64_t stored_row = static_cast<uint64_t>(height - 1 - k);
    uint64_t offset = pixel_offset + stored_row * stride + skipped;
    ReadAt(file, offset, file_length, row.data(), span);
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

int PreviewLogo(ScreenSurface& screen, const std::string& logo_data_name,
                const std::string& bios_name, bool pause_mode, bool& not_shown) {
  FilePtr file(std::fopen(logo_data_name.c_str(), "rb"));
  if (!file) {
    Print("Not open file %s", logo_data_name.c_str());
    return 1;
  }
  int64_t measured = FileLength(file.get());
  uint64_t file_length = measured < 0 ? 0 : static_cast<uint64_t>(measured);

  uint8_t file_header[kFileHeaderSize] = {};
  size_t header_bytes = std::fread(file_header, 1, sizeof file_header, file.get());
  (void)header_bytes;  // a short file leaves zeros
  uint16_t placement_word = Word(file_header);
  uint32_t pixel_offset = Dword(file_header + 10);

  std::vector<uint8_t> prefix;
  try {
    prefix.assign(kPrefixSize, 0);
  } catch (const std::bad_alloc&) {
    Print("Out of memory!");
    return 1;
  }
  size_t prefix_bytes = std::fread(prefix.data(), 1, prefix.size(), file.get());

  uint16_t bit_count = prefix_bytes >= kBitCountAt + 2 ? Word(&prefix[kBitCountAt]) : 0;
  int width = static_cast<int>(Dword(&prefix[kWidthAt]) & 0xFFFF);
  int height = static_cast<int>(Dword(&prefix[kHeightAt]) & 0xFFFF);
  uint32_t stride = BitmapRowStride(static_cast<uint32_t>(width), bit_count);
  // Headers that do not fit the file cannot be drawn from; they end like another depth.
  bool headers_fit =
      file_length >= kHeadersSize && pixel_offset >= kHeadersSize && pixel_offset <= file_length;

  int colours = 0;
  if (!headers_fit || bit_count != 8) {
    screen.SetTextMode();
    Print("This is a %ubit bitmap in %s file not supported\n", static_cast<unsigned>(bit_count),
          bios_name.c_str());
    not_shown = true;
  } else {
    not_shown = false;
    colours = 1 << bit_count;

    screen.SetGraphicsMode();
    VesaBuffer probe{};
    uint16_t probe_result = screen.ProbeExtension(probe);
    VesaBuffer mode_info{};
    screen.ReadModeInfo(mode_info);
    bool present = probe_result == kVesaSuccess && probe[0] == 'V' && probe[1] == 'E' &&
                   probe[2] == 'S' && probe[3] == 'A';
    if (!present) {
      Print("Not found the device VESA supported!");
      return 1;
    }
    auto granularity = static_cast<int16_t>(Word(&mode_info[kModeInfoGranularity]));
    // A granularity of 0 would divide by zero; take the window's own size then.
    Canvas canvas{screen, granularity != 0 ? granularity : int16_t{64}};

    // Colour entries at or beyond the pixel offset are not part of the table: they read as 0.
    size_t table_end = std::min<size_t>(pixel_offset - kFileHeaderSize, prefix.size());
    std::fill(prefix.begin() + static_cast<std::ptrdiff_t>(table_end), prefix.end(), uint8_t{0});
    const uint8_t* table = &prefix[kColourTableAt];
    for (uint32_t i = 0; i < kColourEntries; ++i) {
      const uint8_t* entry = table + 4 * i;  // blue, green, red, reserved
      screen.SetColourRegister(static_cast<uint8_t>(i), static_cast<uint8_t>(entry[2] / 4),
                               static_cast<uint8_t>(entry[1] / 4),
                               static_cast<uint8_t>(entry[0] / 4));
    }
    // Gray is the third message colour; only the boot messages use it, and the preview
    // draws none.
    MessageColours found = FindMessageColours(table, kColourEntries);
    auto black = static_cast<uint8_t>(found.black != kNoColour ? found.black : kDefaultBlack);
    auto white = static_cast<uint8_t>(found.white != kNoColour ? found.white : kDefaultWhite);

    screen.SetBorderColour(black);
    screen.LoadFont8x16();
    Font8x16Info font = screen.GetFont8x16();

    FillRect(canvas, 0, 0, kScreenWidth, kScreenHeight, black);
    Placement at = PlacePicture(placement_word, width, height);
    DrawPicture(canvas, file.get(), file_length, pixel_offset, width, height, stride, at);
    if ((placement_word & 0x0F) != 0) DrawLabel(canvas, font, white, black);
  }

  prefix.clear();
  file.reset();
  if (pause_mode) {
    screen.Pause(1000);
    return 0;
  }
  if (screen.ReadKey() != kEscKey) return 0;
  screen.SetTextMode();
  if (not_shown) return 0;
  Print("The bitmap build-in the %s file width=%d, hight=%d, wb=%lu, is a %dcolors bitmap\n",
        bios_name.c_str(), width, height, static_cast<unsigned long>(stride), colours);
  return 1;
}

}  // namespace bioslogo
