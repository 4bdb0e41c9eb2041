// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_surface.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/format.h"
#include "terminal/console.h"

namespace bioslogo::terminal {
namespace {

using core::kScreenHeight;
using core::kScreenWidth;

// The console's video mode while the preview's graphics are shown (VESA mode 0101h).
constexpr int kGraphicsVideoMode = 0x101;
constexpr int kRgbRowBytes = kScreenWidth * 3;

// The defaults stand when the size cannot be read, for example when standard output is a pipe.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int cell_width = 0;  // pixels, 0 when the terminal does not say
  int cell_height = 0;
};

TerminalSize MeasureTerminal() {
  TerminalSize size;
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      // Whole pixels, rounded down: 805 pixels across 80 columns give 10. A result of 0 counts as
      // unknown in Render.
      size.cell_width = ws.ws_xpixel / ws.ws_col;
      size.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return size;
}

// The mode of the first sequence, in order of preference, that the terminal has.
template <class Mode, size_t N>
Mode FirstSupported(const ChafaTermInfo* term, const std::pair<ChafaTermSeq, Mode> (&choices)[N],
                    Mode otherwise) {
  for (const auto& [sequence, mode] : choices) {
    if (chafa_term_info_have_seq(term, sequence)) return mode;
  }
  return otherwise;
}

ChafaPixelMode BestPixelMode(const ChafaTermInfo* term) {
  static const std::pair<ChafaTermSeq, ChafaPixelMode> kChoices[] = {
      {CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1, CHAFA_PIXEL_MODE_KITTY},
      {CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE, CHAFA_PIXEL_MODE_ITERM2},
      {CHAFA_TERM_SEQ_BEGIN_SIXELS, CHAFA_PIXEL_MODE_SIXELS},
  };
  // Symbols are ordinary text, so they serve a terminal that has none of the image protocols.
  return FirstSupported(term, kChoices, CHAFA_PIXEL_MODE_SYMBOLS);
}

ChafaCanvasMode BestCanvasMode(const ChafaTermInfo* term) {
  static const std::pair<ChafaTermSeq, ChafaCanvasMode> kChoices[] = {
      {CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT, CHAFA_CANVAS_MODE_TRUECOLOR},
      {CHAFA_TERM_SEQ_SET_COLOR_FGBG_256, CHAFA_CANVAS_MODE_INDEXED_240},
  };
  return FirstSupported(term, kChoices, CHAFA_CANVAS_MODE_INDEXED_16);
}

// The printed canvas of `width` x `height` cells in the middle of the terminal, as the screen
// centres a picture: each row of symbols, or the one picture of an image protocol, starts
// with a move of the cursor to its first cell.
std::string Centred(const std::string& printed, int width, int height, const TerminalSize& size,
                    bool rows_of_symbols) {
  if (printed.empty()) return printed;
  // A canvas of 64 x 24 cells on a terminal of 80 x 30 gets left 8 and top 3. Terminal positions
  // count from 1, so the first move goes to row 4, column 9. The lower bound of 0 keeps a canvas
  // larger than the terminal at the first cell.
  const int left = std::max(0, (size.columns - width) / 2);
  const int top = std::max(0, (size.rows - height) / 2);
  std::string out;
  auto move_to_row = [&](int row) {
    out += "\x1b[" + std::to_string(top + row + 1) + ";" + std::to_string(left + 1) + "H";
  };
  // The output of an image protocol is one unit and must not be cut at line ends, so a single move
  // goes before it.
  if (!rows_of_symbols) {
    move_to_row(0);
    return out + printed;
  }
  int row = 0;
  // The line ends are left out because each row has its own move; one written on the bottom row
  // would scroll the screen. "A\nB" gives rows 0 and 1, then start is 4, past the size of 3, and
  // the loop ends.
  for (size_t start = 0; start <= printed.size(); ++row) {
    size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    move_to_row(row);
    out.append(printed, start, end - start);
    start = end + 1;
  }
  return out;
}

// The printed canvas where the cursor stands, one row below the other, the cursor at the start
// of the line below it afterwards.
std::string AtCursor(const std::string& printed) {
  if (printed.empty()) return printed;
  return printed.back() == '\n' ? printed : printed + "\n";
}

enum class Placing { kCentred, kAtCursor };

// Detects the terminal from the environment, fits the frame into the cells of size, lets chafa
// draw it and places the printed text. The result is empty for a frame of the wrong length, an
// undetected terminal or a canvas that gives no output. The chafa objects made on the way are
// released here.
std::string Render(const std::vector<uint8_t>& rgb, const TerminalSize& size,
                   Placing placing = Placing::kCentred) {
  // chafa gets only a pointer, the dimensions and the row length, so a shorter buffer would be
  // read past its end. 640 x 480 pixels of 3 bytes make 921,600.
  if (rgb.size() != static_cast<size_t>(kRgbRowBytes) * kScreenHeight) return {};
  gchar** environment = g_get_environ();
  ChafaTermInfo* term = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  g_strfreev(environment);
  if (term == nullptr) return {};

  // Width over height of one cell. A cell of 10 x 20 pixels gives the same 0.5 that is assumed
  // when the terminal does not report its pixels.
  float font_ratio = 0.5f;
  if (size.cell_width > 0 && size.cell_height > 0) {
    font_ratio = static_cast<float>(size.cell_width) / static_cast<float>(size.cell_height);
  }
  gint width = size.columns;
  gint height = size.rows;
  // width and height go in as the limits and come back as the fitted size. TRUE lets the picture
  // grow to fill the space; FALSE forbids stretching, which keeps the aspect. With 80 x 24 cells
  // and a ratio of 0.5, the 4:3 frame is limited by the rows and takes 64 x 24.
  chafa_calc_canvas_geometry(kScreenWidth, kScreenHeight, &width, &height, font_ratio, TRUE, FALSE);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, width, height);
  if (size.cell_width > 0 && size.cell_height > 0) {
    chafa_canvas_config_set_cell_geometry(config, size.cell_width, size.cell_height);
  }
  ChafaPixelMode pixel_mode = BestPixelMode(term);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_canvas_mode(config, BestCanvasMode(term));
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);

  ChafaCanvas* canvas = chafa_canvas_new(config);
  std::string text;
  if (canvas != nullptr) {
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), kScreenWidth, kScreenHeight,
                                 kRgbRowBytes);
    GString* printed = chafa_canvas_print(canvas, term);
    if (printed != nullptr) {
      // Copied with its length, before the GString that owns the characters is freed.
      const std::string drawn(printed->str, printed->len);
      text = placing == Placing::kAtCursor
                 ? AtCursor(drawn)
                 : Centred(drawn, width, height, size, pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS);
      g_string_free(printed, TRUE);
    }
    chafa_canvas_unref(canvas);
  }
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(term);
  return text;
}

// Joins the memory screen to the console: a mode change is made in both, while drawing calls reach
// only the memory frame. The terminal sees the frame when ReadKey or Pause calls Show, so changes
// made between two waits appear together.
class TerminalSurface final : public ConsoleScreen {
 public:
  void SetGraphicsMode() override {
    ConsoleScreen::SetGraphicsMode();
    SetVideoMode(kGraphicsVideoMode);
  }
  void SetTextMode() override {
    ConsoleScreen::SetTextMode();
    RestoreTextMode();
  }
  int ReadKey() override {
    RecordOperation("key");
    Show();
    // The qualified name reaches the console's function; a bare ReadKey() would call this method
    // again without end.
    return terminal::ReadKey();
  }
  void Pause(int milliseconds) override {
    RecordOperation("pause:" + std::to_string(milliseconds));
    Show();
    PauseMs(milliseconds);
  }

 private:
  // Draws the current frame in the middle of the cleared alternate screen.
  void Show() {
    // The memory screen and the console keep separate modes, and the console's can return to text
    // on its own through RestoreTextMode. Both must be in graphics, or the picture would land on
    // the normal screen; the last test keeps escape sequences out of a pipe or file.
    if (!InGraphicsMode() || GetVideoMode() == kTextMode || !OutputIsTerminal()) return;
    // Measured at each drawing, so a resized terminal gets a new fit at the next wait.
    TerminalSize size = MeasureTerminal();
    std::string picture = Render(preview::FrameAsRgb(*this), size);
    std::fflush(stdout);
    // The picture is complete before the screen is cleared, so the screen does not stay blank
    // while chafa works.
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    std::fflush(stdout);
  }
};

}  // namespace

std::string RenderForTerminalAtCursor(const std::vector<uint8_t>& rgb, int columns, int rows) {
  // Measured for the cell's pixel size, which sets the aspect; the caller's columns and rows then
  // replace the terminal's own.
  TerminalSize size = MeasureTerminal();
  size.columns = columns;
  size.rows = rows;
  return Render(rgb, size, Placing::kAtCursor);
}

std::unique_ptr<ConsoleScreen> MakeConsoleSurface() {
  return std::make_unique<TerminalSurface>();
}

}  // namespace bioslogo::terminal
