// The logo preview on the memory screen: placement, label, colour registers, window moves,
// waits and keys, the depth message, and logo data whose headers do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/console.h"
#include "preview/font8x16.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"
#include "support/logo_data_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

// Runs PreviewLogo against a MemorySurface, a screen held in memory, and checks what it leaves
// there. A test describes a logo as a LogoRecipe, the fixture writes its bytes to a file, and
// RunPreview shows that file while capturing the console text. The same recipe then goes to
// ExpectedFrame, whose picture is compared with the screen's frame, an empty difference meaning a
// match. Keys have to be scripted before the run, and the surface logs its operations and window
// moves for checks of order. The last test checks the font table by itself.
struct PreviewRun {
  Captured console;
  int result = -1;
  bool not_shown = false;
};

PreviewRun RunPreview(MemorySurface& screen, const fs::path& logo, bool pause_mode = false,
                      const std::string& bios_name = "BIOS.BIN") {
  PreviewRun run;
  run.not_shown = !pause_mode;  // anything but what the preview sets
  // The lambda fills `result` and `not_shown` through the reference while Capture collects the
  // output; the captured text is stored in `run.console` once the call is over.
  run.console = Capture([&] {
    run.result = PreviewLogo(screen, logo.string(), bios_name, pause_mode, run.not_shown);
  });
  return run;
}

// `x` and `y` are the expected top left corner of the picture on the 640 x 480 screen. They turn
// negative when the picture is bigger than the screen.
struct PlacementCase {
  uint16_t placement;
  int width, height;
  int x, y;
};

class PreviewTest : public ::testing::Test {
 protected:
  fs::path Logo(const LogoRecipe& recipe) { return Write(BuildLogoData(recipe)); }
  // Shows a logo of the case's size and placement, answered with a key, and checks that it
  // is drawn where the case says and nothing is written outside the screen.
  PreviewRun ExpectPlacedAsAsked(const PlacementCase& c, MemorySurface& screen) {
    LogoRecipe recipe;
    recipe.placement = c.placement;
    recipe.width = c.width;
    recipe.height = c.height;
    screen.ScriptKeys({'x'});
    PreviewRun run = RunPreview(screen, Logo(recipe));
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.not_shown);
    // The low nibble of the placement word switches the label: 0x0041 expects one, 0x0120 does
    // not.
    ExpectedScreen e{c.x, c.y, (c.placement & 0x0F) != 0};
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
    // The frame comparison sees only the screen itself, so writes that land outside it need this
    // check of their own.
    EXPECT_EQ(screen.StrayWrites(), 0u);
    return run;
  }
  fs::path Write(const std::vector<uint8_t>& bytes) {
    // The counter gives each file a new name, so a test can write several logos without replacing
    // an earlier one.
    fs::path p = dir_ / ("logo" + std::to_string(files_++) + ".dat");
    WriteBytes(p, bytes);
    return p;
  }
  // GoogleTest builds a new fixture object for each test, so the directory and the counter are not
  // shared between tests.
  ScratchDir dir_;
  int files_ = 0;
};

TEST_F(PreviewTest, PlacesThePictureAsItsPlacementWordAsks) {
  // Bits 4 to 7 choose the place: 1 top left, 2 top right, 3 bottom right, 4 bottom left, and the
  // other values used here centre. Centring halves the free room, so 101 x 51 lands at (640 - 101)
  // / 2 = 269 and (480 - 51) / 2 = 214.
  const PlacementCase cases[] = {
      {0x0000, 320, 200, 160, 140},  // centred, the default /f
      {0x0041, 320, 200, 0, 280},    // bottom left, with the label
      {0x0120, 320, 200, 320, 0},    // top right; bit 8 plays no part
      {0x0130, 320, 200, 320, 280},  // bottom right
      {0x0070, 320, 200, 160, 140},  // nibble 7 centres
      {0x00F0, 101, 51, 269, 214},   // odd free room: the halves are truncated
      {0x0012, 3, 2, 0, 0},          // top left, padded rows, label
      {0x0000, 640, 480, 0, 0},      // full screen
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "placement 0x" << std::hex << c.placement);
    MemorySurface screen;
    PreviewRun run = ExpectPlacedAsAsked(c, screen);
    EXPECT_EQ(run.console.out, "");
    EXPECT_TRUE(screen.InGraphicsMode());
    EXPECT_EQ(screen.BorderColour(), kStandardBlack);
  }
}

// The label and the expected frame look for black and white among the table's colours. Where one
// is missing, the fixed registers 0 for black and 63 for white are expected instead.
TEST_F(PreviewTest, LabelTakesTheDefaultColoursWhenTheTableLacksThem) {
  struct Case {
    const char* what;
    bool has_black, has_white;
    uint8_t black, white;
  } cases[] = {
      {"no white", true, false, kStandardBlack, 63},
      {"no black", false, true, 0, kStandardWhite},
      {"neither", false, false, 0, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogoRecipe recipe;
    recipe.placement = 0x0041;
    recipe.colours = StandardColours();
    // Registers keep the upper six bits of a colour, so {4, 4, 8} becomes {1, 1, 2}, which is no
    // longer black. Values below 4 would still have ended up as zero.
    if (!c.has_black) recipe.colours[kStandardBlack] = {4, 4, 8};
    if (!c.has_white) recipe.colours[kStandardWhite] = {236, 236, 232};  // 59, 59, 58
    MemorySurface screen;
    screen.ScriptKeys({'x'});
    RunPreview(screen, Logo(recipe));
    ExpectedScreen e{0, 280, true, c.black, c.white};
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
  }
}

TEST_F(PreviewTest, ColourRegistersHoldTheTableInSixBitsAndZeroBeyondAShortTable) {
  LogoRecipe recipe;
  recipe.width = 8;
  recipe.height = 2;
  // Each component is divided by four and truncated: 255 and 254 both give 63, 3 gives 0, and 200
  // gives 50.
  recipe.colours = {{255, 254, 3}, {4, 8, 12}, {7, 0, 200}};
  // Fills the table up to 16 entries and no further, so registers 16 to 255 have no colour of
  // their own. None of the 16 becomes zero in all three components.
  for (int i = 3; i < 16; ++i) recipe.colours.push_back({100, 100, 100});
  // Pixel bytes follow the table directly, so reading past its end would put 0xEE / 4 = 59 into
  // register 16 instead of zero.
  recipe.pixel = [](int, int) { return uint8_t{0xEE}; };  // not taken for colours
  MemorySurface screen;
  screen.ScriptKeys({'x'});
  RunPreview(screen, Logo(recipe));
  EXPECT_EQ(screen.Register(0), (Rgb6{63, 63, 0}));
  EXPECT_EQ(screen.Register(1), (Rgb6{1, 2, 3}));
  EXPECT_EQ(screen.Register(2), (Rgb6{1, 0, 50}));
  EXPECT_EQ(screen.Register(15), (Rgb6{25, 25, 25}));
  for (int i = 16; i < 256; ++i) ASSERT_EQ(screen.Register(i), Rgb6{}) << i;
  // No black in the table: the first zero register beyond it is black.
  ExpectedScreen e{316, 239};
  e.black = 16;
  EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
}

TEST_F(PreviewTest, WindowMovesOnlyToAnotherBankByTheGranularity) {
  LogoRecipe recipe;  // 320 x 200 centred: lines 140 to 339, banks 1 to 3
  // The screen has 640 * 480 = 307200 bytes, which span the 64 KB banks 0 to 4; these are the
  // first five moves. The picture then starts at byte 140 * 640 + 160 = 89760 in bank 1 and ends
  // in bank 3. A move counts in units of the granularity, so with 16 KB units bank 3 is 3 * 64 /
  // 16 = 12.
  struct Case {
    uint16_t granularity;
    std::vector<uint16_t> moves;
  } cases[] = {
      {64, {0, 1, 2, 3, 4, 1, 2, 3}},
      {16, {0, 4, 8, 12, 16, 4, 8, 12}},
      {4, {0, 16, 32, 48, 64, 16, 32, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.granularity);
    MemorySurface screen;
    screen.SetGranularity(c.granularity);
    screen.ScriptKeys({'x'});
    RunPreview(screen, Logo(recipe));
    EXPECT_EQ(screen.WindowMoves(), c.moves);
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, {160, 140})), "");
  }
}

TEST_F(PreviewTest, RemembersTheWindowBankFromOneCallToTheNext) {
  LogoRecipe recipe;
  recipe.placement = 0x0010;  // top left: the last pixel lies in bank 0
  recipe.width = 10;
  recipe.height = 10;
  fs::path logo = Logo(recipe);
  MemorySurface screen;
  // One key for each of the two calls, since both end by waiting for one.
  screen.ScriptKeys({'x', 'x'});
  RunPreview(screen, logo);
  EXPECT_EQ(screen.WindowMoves(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0}));
  // The current bank is kept in the surface, not in the call, which is why the same MemorySurface
  // has to serve both runs.
  EXPECT_EQ(screen.preview.window_bank, 0);
  // The next call starts in bank 0, which the window shows already.
  RunPreview(screen, logo);
  // The log goes on across calls. The second run adds only 1, 2, 3, 4, 0; a forgotten bank would
  // show up as two zeros in a row.
  EXPECT_EQ(screen.WindowMoves(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
}

TEST_F(PreviewTest, WaitsForAKeyOrPausesWithT) {
  // The operations of a successful drawing in their exact order, up to the point where the two
  // modes part.
  const std::vector<std::string> drawn = {"mode",   "probe",     "info",
                                          "border", "load-font", "get-font"};
  LogoRecipe recipe;
  fs::path logo = Logo(recipe);
  {
    MemorySurface screen;
    screen.ScriptKeys({'a'});
    PreviewRun run = RunPreview(screen, logo);
    auto ops = drawn;
    ops.push_back("key");
    EXPECT_EQ(screen.Operations(), ops);
    EXPECT_EQ(run.result, 0);
  }
  {
    MemorySurface screen;
    // Esc is scripted although pause mode must not read it: had it been read, the result would be
    // 1 and the log would hold "key".
    screen.ScriptKeys({kEscKey});
    PreviewRun run = RunPreview(screen, logo, /*pause_mode=*/true);
    auto ops = drawn;
    ops.push_back("pause:1000");
    EXPECT_EQ(screen.Operations(), ops);  // no key is read
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(screen.InGraphicsMode());
  }
}

TEST_F(PreviewTest, EscAfterADrawnPicturePrintsTheInformationLine) {
  // `wb` is the length of a stored row, the width rounded up to a multiple of four: 640 stays 640,
  // and 3 becomes 4.
  struct Case {
    int width, height;
    const char* line;
  } cases[] = {
      {640, 480,
       "The bitmap build-in the BIOS.BIN file width=640, hight=480, wb=640, is a 256colors "
       "bitmap\n"},
      {3, 2,
       "The bitmap build-in the BIOS.BIN file width=3, hight=2, wb=4, is a 256colors bitmap\n"},
  };
  for (const Case& c : cases) {
    LogoRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    MemorySurface screen;
    screen.ScriptKeys({kEscKey});
    PreviewRun run = RunPreview(screen, Logo(recipe));
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.not_shown);
    EXPECT_EQ(run.console.out, c.line);
    // The return to text mode has to be the last operation, after the key; other keys leave the
    // graphics mode on.
    EXPECT_EQ(screen.Operations().back(), "text");
    EXPECT_FALSE(screen.InGraphicsMode());
  }
}

TEST_F(PreviewTest, AnotherDepthPrintsTheDepthMessageAndIsNotShown) {
  LogoRecipe recipe;
  recipe.bit_count = 4;
  // Four bits address 16 colours, so the table is cut to the size that fits the depth.
  recipe.colours.assign(16, {1, 2, 3});
  fs::path logo = Logo(recipe);
  const std::string message = "This is a 4bit bitmap in BIOS.BIN file not supported\n";
  struct Case {
    std::vector<int> keys;
    bool pause_mode;
    std::vector<std::string> ops;
  } cases[] = {
      {{'x'}, false, {"text", "key"}},
      {{kEscKey}, false, {"text", "key", "text"}},  // Esc goes on, without the line
      {{}, true, {"text", "pause:1000"}},
  };
  for (const Case& c : cases) {
    MemorySurface screen;
    screen.ScriptKeys(c.keys);
    PreviewRun run = RunPreview(screen, logo, c.pause_mode);
    // Unlike after a drawn picture, Esc does not end the run here: the result stays 0 and only a
    // second switch to text mode is added.
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.not_shown);
    EXPECT_EQ(run.console.out, message);
    EXPECT_EQ(screen.Operations(), c.ops);
    EXPECT_TRUE(screen.WindowMoves().empty());
  }
}

TEST_F(PreviewTest, LogoDataWhoseHeadersDoNotFitIsNotDrawn) {
  std::vector<uint8_t> good = BuildLogoData(LogoRecipe{});
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  // Replaces the dword at byte 10, the offset of the pixel data in the bitmap file header, and
  // leaves everything else valid.
  auto with_offset = [&](uint32_t offset) {
    std::vector<uint8_t> d = good;
    PutDword(d, 10, offset);
    return d;
  };
  // `bits` is the depth the message must name. The field takes bytes 28 and 29, so 29 bytes hold
  // only half of it and 0 is reported, while 40 bytes hold it whole and give 8. The giant offset
  // would wrap in 32-bit sums: 0xFFFFFFF0 + 64000 comes out as 63984.
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    unsigned bits;
  } cases[] = {
      {"empty", {}, 0},
      {"part of the file header", cut(10), 0},
      {"half the bit count", cut(29), 0},
      {"shorter than its headers", cut(40), 8},
      {"offset inside the headers", with_offset(40), 8},
      {"offset zero", with_offset(0), 8},
      {"offset one past the end", with_offset(static_cast<uint32_t>(good.size() + 1)), 8},
      {"giant offset", with_offset(0xFFFFFFF0u), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySurface screen;
    screen.ScriptKeys({kEscKey});
    PreviewRun run = RunPreview(screen, Write(c.data));
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.not_shown);
    // Headers that do not fit share the message of an unsupported depth, even when the depth read
    // is 8.
    EXPECT_EQ(run.console.out, "This is a " + std::to_string(c.bits) +
                                   "bit bitmap in BIOS.BIN file not supported\n");
    EXPECT_EQ(screen.Operations(), (std::vector<std::string>{"text", "key", "text"}));
  }
}

TEST_F(PreviewTest, MissingPixelBytesReadAsZero) {
  LogoRecipe recipe;
  std::vector<uint8_t> data = BuildLogoData(recipe);
  uint32_t offset = PixelOffset(recipe);
  // No pixel at all, a single one, a cut inside a row (32050 bytes), and all but the last byte.
  // With 0 the offset equals the file size, which is still drawn; one more is refused in the test
  // above.
  const uint64_t kept[] = {0, 1, 100 * 320 + 50, data.size() - offset - 1};
  for (uint64_t pixel_bytes : kept) {
    SCOPED_TRACE(pixel_bytes);
    MemorySurface screen;
    screen.ScriptKeys({'x'});
    std::vector<uint8_t> shorter(data.begin(), data.begin() + offset + pixel_bytes);
    PreviewRun run = RunPreview(screen, Write(shorter));
    EXPECT_FALSE(run.not_shown);
    ExpectedScreen e{160, 140};
    e.pixel_bytes = pixel_bytes;
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
  }
}

TEST_F(PreviewTest, PicturesBiggerThanTheScreenAreClipped) {
  // The same placement sums go below zero: centred 700 gives (640 - 700) / 2 = -30, and
  // right-aligned 65535 gives 640 - 65535 = -64895.
  const PlacementCase cases[] = {
      {0x0000, 700, 500, -30, -10},     // centred
      {0x0001, 641, 481, 0, 0},         // top left, with the label over it
      {0x0030, 1000, 600, -360, -120},  // bottom right
      {0x0020, 65535, 3, -64895, 0},    // top right, as wide as the field allows
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    MemorySurface screen;
    ExpectPlacedAsAsked(c, screen);
  }
}

TEST_F(PreviewTest, EndsTheRunWithoutTheExtensionOrTheFile) {
  MemorySurface screen;
  screen.SetExtensionPresent(false);
  screen.ScriptKeys({'x'});
  PreviewRun run = RunPreview(screen, Logo(LogoRecipe{}));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.console.out, "Not found the device VESA supported!");
  // The run stops right after the query: no border, no font and no key, although one is scripted.
  EXPECT_EQ(screen.Operations(), (std::vector<std::string>{"mode", "probe", "info"}));

  MemorySurface other;
  fs::path missing = dir_ / "missing.dat";
  run = RunPreview(other, missing);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.console.out, "Not open file " + missing.string());
  // The file is opened before the screen is touched, so a missing one leaves the current mode
  // alone.
  EXPECT_TRUE(other.Operations().empty());
}

TEST_F(PreviewTest, ShowsTheReferenceLogos) {
  // Has to come before the loop, which dereferences SharedDir() without a check.
  BIOSLOGO_REQUIRE_SHARED();
  struct Case {
    const char* file;
    const char* sizes;
  } cases[] = {
      {"logo-im_logo640-0000.in", "width=640, hight=480, wb=640"},
      {"logo-im_text320-0130.in", "width=320, hight=200, wb=320"},
      {"logo-pil_odd137_16-0041-gray.in", "width=137, hight=71, wb=140"},
  };
  for (const Case& c : cases) {
    MemorySurface screen;
    screen.ScriptKeys({kEscKey});
    PreviewRun run = RunPreview(screen, *SharedDir() / "corpus" / "lh5-encode" / c.file);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.console.out, std::string("The bitmap build-in the BIOS.BIN file ") + c.sizes +
                                   ", is a 256colors bitmap\n");
    EXPECT_EQ(screen.StrayWrites(), 0u);
  }
}

TEST(Font8x16Test, DrawsEveryPrintableCodeDistinctlyAndNothingElse) {
  const auto& font = Font8x16();
  std::set<std::vector<uint8_t>> shapes;
  for (int code = 0; code < 256; ++code) {
    // A glyph is 16 bytes, one per row, stored in order of code: 'A' (65) takes bytes 1040 to
    // 1055.
    std::vector<uint8_t> glyph(font.begin() + code * 16, font.begin() + code * 16 + 16);
    bool blank = std::all_of(glyph.begin(), glyph.end(), [](uint8_t b) { return b == 0; });
    bool printable = code > 0x20 && code < 0x7F;
    EXPECT_EQ(blank, !printable) << "code " << code;
    if (printable) {
      // `insert` reports false for a shape already in the set, so two characters that look the
      // same fail here.
      EXPECT_TRUE(shapes.insert(glyph).second) << "code " << code;
    }
  }
}

}  // namespace
}  // namespace bioslogo::testing
