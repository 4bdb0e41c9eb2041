// SPDX-License-Identifier: GPL-3.0-or-later
// The logo preview on the memory screen: placement, label, colour registers, window moves,
// what is drawn, and logo data that is not drawn: no bitmap, another depth, headers that do
// not fit, no extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "preview/font8x16.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"
#include "support/logo_data_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using core::ErrorCode;
using preview::DrawLogo;
using preview::DrawnLogo;
using preview::MemorySurface;
using preview::Rgb6;

// Draws logo data on a MemorySurface, which stands in for the screen and records its frame, colour
// registers, window moves and operations, so that each can be checked afterwards. Most tests
// describe a logo in a LogoRecipe, build its bytes and draw them. They then compare the frame with
// the one ExpectedFrame works out from the same recipe and an ExpectedScreen; FrameDifference
// gives an empty string when the two agree. The records of a surface add up over calls, so tests
// use a new one for each case unless they check what is carried over.
core::Result<DrawnLogo> Draw(MemorySurface& screen, const std::vector<uint8_t>& logo) {
  return DrawLogo(logo, screen);
}

struct PlacementCase {
  // Bits 4 to 7 choose the position: 1 is top left, 2 top right, 3 bottom right and 4 bottom left,
  // while 0, 7 and 15 centre. A low nibble other than 0 asks for the label.
  uint16_t placement;
  int width, height;
  // Where the picture's top left corner falls on the 640 x 480 screen; negative when the picture
  // is larger than the screen and not anchored at that edge.
  int x, y;
};

// Holds helpers and no state, so the tests depend on each other in nothing.
class PreviewTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> Logo(const LogoRecipe& recipe) { return BuildLogoData(recipe); }
  // Draws a logo of the case's size and placement and checks that it is drawn where the
  // case says and nothing is written outside the screen.
  void ExpectPlacedAsAsked(const PlacementCase& c, MemorySurface& screen) {
    // Fields not set here keep the recipe's defaults, and ExpectedFrame gets the same recipe, so
    // both sides describe one picture.
    LogoRecipe recipe;
    recipe.placement = c.placement;
    recipe.width = c.width;
    recipe.height = c.height;
    core::Result<DrawnLogo> drawn = Draw(screen, Logo(recipe));
    // A failed ASSERT leaves this helper only; the calling loop goes on with its own checks and
    // the next case.
    ASSERT_TRUE(drawn.ok()) << core::ErrorName(drawn.error().code);
    EXPECT_EQ(drawn->placement, c.placement);
    EXPECT_EQ(drawn->width, c.width);
    EXPECT_EQ(drawn->height, c.height);
    ExpectedScreen e{c.x, c.y, (c.placement & 0x0F) != 0};
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
    // Matters most for clipped pictures, where a wrong bound would write beside the frame without
    // changing it.
    EXPECT_EQ(screen.StrayWrites(), 0u);
  }
};

TEST_F(PreviewTest, PlacesThePictureAsItsPlacementWordAsksAndClipsItToTheScreen) {
  // Centring halves the free room: (640 - 320) / 2 = 160 and (480 - 200) / 2 = 140. For 101 x 51
  // the halves 269.5 and 214.5 become 269 and 214. The same sum goes negative for 700 x 500,
  // giving -30 and -10. At the right and bottom edges the size is subtracted whole: 640 - 65535 =
  // -64895.
  const PlacementCase cases[] = {
      {0x0000, 320, 200, 160, 140},  // centred, the default /f
      {0x0041, 320, 200, 0, 280},    // bottom left, with the label
      {0x0120, 320, 200, 320, 0},    // top right; bit 8 plays no part
      {0x0130, 320, 200, 320, 280},  // bottom right
      {0x0070, 320, 200, 160, 140},  // nibble 7 centres
      {0x00F0, 101, 51, 269, 214},   // odd free room: the halves are truncated
      {0x0012, 3, 2, 0, 0},          // top left, padded rows, label
      {0x0000, 640, 480, 0, 0},      // full screen
      // Bigger than the screen: clipped.
      {0x0000, 700, 500, -30, -10},     // centred
      {0x0001, 641, 481, 0, 0},         // top left, with the label over it
      {0x0030, 1000, 600, -360, -120},  // bottom right
      {0x0020, 65535, 3, -64895, 0},    // top right, as wide as the field allows
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "placement 0x" << std::hex << c.placement << std::dec
                                      << ", " << c.width << " x " << c.height);
    MemorySurface screen;
    ExpectPlacedAsAsked(c, screen);
    EXPECT_TRUE(screen.InGraphicsMode());
    // The border takes the index of the black entry in the logo's own table, not a fixed number.
    EXPECT_EQ(screen.BorderColour(), kStandardBlack);
  }
}

TEST_F(PreviewTest, LabelTakesTheDefaultColoursWhenTheTableLacksThem) {
  struct Case {
    const char* what;
    bool has_black, has_white;
    // The colour indexes the label should use: the table's own entry where there is one, otherwise
    // 0 for black and 63 for white.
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
    // In six bits this is 1, 1, 2, so the entry no longer counts as black.
    if (!c.has_black) recipe.colours[kStandardBlack] = {4, 4, 8};
    // White needs at least 59 in all three components after the division by 4, so the last one
    // misses by one.
    if (!c.has_white) recipe.colours[kStandardWhite] = {236, 236, 232};  // 59, 59, 58
    MemorySurface screen;
    ASSERT_TRUE(Draw(screen, Logo(recipe)).ok());
    ExpectedScreen e{0, 280, true, c.black, c.white};
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
  }
}

TEST_F(PreviewTest, ColourRegistersHoldTheTableInSixBitsAndZeroBeyondAShortTable) {
  LogoRecipe recipe;
  recipe.width = 8;
  recipe.height = 2;
  // Registers hold the 8-bit value divided by 4 and truncated: 255 and 254 both give 63, 3 gives
  // 0, 7 gives 1 and 200 gives 50.
  recipe.colours = {{255, 254, 3}, {4, 8, 12}, {7, 0, 200}};
  // Brings the table to 16 entries, none of them black.
  for (int i = 3; i < 16; ++i) recipe.colours.push_back({100, 100, 100});
  // A loader that read 256 entries whatever the table size would run on into these pixel bytes and
  // put 0xEE / 4 = 59 into registers that must stay 0.
  recipe.pixel = [](int, int) { return uint8_t{0xEE}; };  // not taken for colours
  MemorySurface screen;
  ASSERT_TRUE(Draw(screen, Logo(recipe)).ok());
  EXPECT_EQ(screen.Register(0), (Rgb6{63, 63, 0}));
  EXPECT_EQ(screen.Register(1), (Rgb6{1, 2, 3}));
  EXPECT_EQ(screen.Register(2), (Rgb6{1, 0, 50}));
  EXPECT_EQ(screen.Register(15), (Rgb6{25, 25, 25}));
  for (int i = 16; i < 256; ++i) ASSERT_EQ(screen.Register(i), Rgb6{}) << i;
  // No black in the table: the first zero register beyond it is black.
  ExpectedScreen e{316, 239};
  // Register 16 is the first past the table, and the zeros written there make it usable as black.
  e.black = 16;
  EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
}

TEST_F(PreviewTest, WindowMovesOnlyToAnotherBankByTheGranularity) {
  LogoRecipe recipe;  // 320 x 200 centred: lines 140 to 339, banks 1 to 3
  struct Case {
    uint16_t granularity;
    // The values handed to the window, in units of the granularity: bank 1 is 1 at 64 KB, 4 at 16
    // KB and 16 at 4 KB. The first five moves pass over the whole screen, 307200 bytes in banks 0
    // to 4; the last three follow the picture.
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
    ASSERT_TRUE(Draw(screen, Logo(recipe)).ok());
    EXPECT_EQ(screen.WindowMoves(), c.moves);
    // The granularity may change the moves but not the frame.
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, {160, 140})), "");
  }
}

TEST_F(PreviewTest, RemembersTheWindowBankFromOneCallToTheNext) {
  LogoRecipe recipe;
  recipe.placement = 0x0010;  // top left: the last pixel lies in bank 0
  recipe.width = 10;
  recipe.height = 10;
  std::vector<uint8_t> logo = Logo(recipe);
  MemorySurface screen;
  ASSERT_TRUE(Draw(screen, logo).ok());
  // Bank 4 is showing after the pass over the screen, so the picture at the top needs one move
  // back to 0. Its last pixel is at 9 x 640 + 9 = 5769, well inside that bank.
  EXPECT_EQ(screen.WindowMoves(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(screen.preview.window_bank, 0);
  // The next call starts in bank 0, which the window shows already.
  ASSERT_TRUE(Draw(screen, logo).ok());
  // Eleven moves and not twelve: the second call adds 1, 2, 3, 4, 0 and leaves out the leading 0.
  // This works because the bank is remembered in the surface, so both calls must get the same one.
  EXPECT_EQ(screen.WindowMoves(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
}

TEST_F(PreviewTest, DrawsInItsOrderAndTellsWhatWasDrawn) {
  struct Case {
    int width, height;
    // Bytes from one stored row to the next, the width rounded up to a multiple of 4: 3 gives 4
    // and 137 gives 140.
    uint32_t stride;
  } cases[] = {{640, 480, 640}, {3, 2, 4}, {137, 71, 140}};
  for (const Case& c : cases) {
    LogoRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    MemorySurface screen;
    core::Result<DrawnLogo> drawn = Draw(screen, Logo(recipe));
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(drawn->width, c.width);
    EXPECT_EQ(drawn->height, c.height);
    EXPECT_EQ(drawn->stride, c.stride);
    EXPECT_EQ(drawn->colours, 256);
    // The preview neither waits nor goes back to text mode: that is its caller's.
    EXPECT_EQ(screen.Operations(), (std::vector<std::string>{"mode", "probe", "info", "border",
                                                             "load-font", "get-font"}));
    EXPECT_TRUE(screen.InGraphicsMode());
  }
}

// Logo data that is not drawn, and why, in the order of the tests: no bitmap info header,
// headers that do not fit the data, another depth. The screen is not touched.
TEST_F(PreviewTest, LogoDataThatIsNotDrawnSaysWhy) {
  std::vector<uint8_t> good = BuildLogoData(LogoRecipe{});
  // Keeps the first n bytes; n must not exceed the size of the good logo.
  auto cut = [&](size_t n) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
  };
  // Overwrites one header field in a copy of the good logo. Planes at 26 and bit count at 28 are
  // adjacent words, so they need the 2-byte form; four bytes at 26 would change both.
  auto with = [&](size_t at, uint32_t value, int bytes = 4) {
    std::vector<uint8_t> d = good;
    if (bytes == 4) {
      PutDword(d, at, value);
    } else {
      PutWord(d, at, static_cast<uint16_t>(value));
    }
    return d;
  };
  LogoRecipe four;
  four.bit_count = 4;
  four.colours.assign(16, {1, 2, 3});
  // Made 4000 bytes long so that it is refused for its contents and not for being shorter than the
  // headers.
  std::vector<uint8_t> zip = {'P', 'K', 3, 4};
  zip.resize(4000, 0x5A);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    ErrorCode code;
    // The value carried by the error: the bit count once the data has passed as a bitmap, and 0
    // before that. The bit count ends at byte 30, so a cut at 29 gives 0 and a cut at 30 gives 8.
    uint64_t bits;
  } cases[] = {
      {"empty", {}, ErrorCode::kLogoNotBitmap, 0},
      {"part of the file header", cut(10), ErrorCode::kLogoNotBitmap, 0},
      {"half the bit count", cut(29), ErrorCode::kLogoNotBitmap, 0},
      {"another archive", zip, ErrorCode::kLogoNotBitmap, 0},
      {"a core header of 12 bytes", with(14, 12), ErrorCode::kLogoNotBitmap, 0},
      {"a version 5 header", with(14, 124), ErrorCode::kLogoNotBitmap, 0},
      {"no plane", with(26, 0, 2), ErrorCode::kLogoNotBitmap, 0},
      {"two planes", with(26, 2, 2), ErrorCode::kLogoNotBitmap, 0},
      {"2 bits per pixel", with(28, 2, 2), ErrorCode::kLogoNotBitmap, 0},
      {"0 bits per pixel", with(28, 0, 2), ErrorCode::kLogoNotBitmap, 0},
      {"just the bit count", cut(30), ErrorCode::kBitmapDamaged, 8},
      {"shorter than its headers", cut(40), ErrorCode::kBitmapDamaged, 8},
      {"offset inside the headers", with(10, 40), ErrorCode::kBitmapDamaged, 8},
      {"offset zero", with(10, 0), ErrorCode::kBitmapDamaged, 8},
      {"offset one past the end", with(10, static_cast<uint32_t>(good.size() + 1)),
       ErrorCode::kBitmapDamaged, 8},
      {"giant offset", with(10, 0xFFFFFFF0u), ErrorCode::kBitmapDamaged, 8},
      {"24 bits", with(28, 24, 2), ErrorCode::kBitmapDepth, 24},
      {"4 bits", BuildLogoData(four), ErrorCode::kBitmapDepth, 4},
      {"32 bits", with(28, 32, 2), ErrorCode::kBitmapDepth, 32},
      {"1 bit", with(28, 1, 2), ErrorCode::kBitmapDepth, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySurface screen;
    core::Result<DrawnLogo> drawn = Draw(screen, c.data);
    ASSERT_FALSE(drawn.ok());
    // Comparing names rather than codes makes a failure readable.
    EXPECT_EQ(core::ErrorName(drawn.error().code), core::ErrorName(c.code));
    EXPECT_EQ(drawn.error().value, c.bits);
    // No operation at all, not even the mode: the data is judged before the screen is used.
    EXPECT_TRUE(screen.Operations().empty());
    EXPECT_TRUE(screen.WindowMoves().empty());
  }
}

TEST_F(PreviewTest, MissingPixelBytesReadAsZero) {
  LogoRecipe recipe;
  std::vector<uint8_t> data = BuildLogoData(recipe);
  uint32_t offset = PixelOffset(recipe);
  // Nothing, one byte, 100 whole rows and 50 pixels of the next, and everything but the last byte.
  // With 0 bytes kept the pixel offset equals the data size, which is still accepted; an offset
  // one past the end is refused in the test above.
  const uint64_t kept[] = {0, 1, 100 * 320 + 50, data.size() - offset - 1};
  for (uint64_t pixel_bytes : kept) {
    SCOPED_TRACE(pixel_bytes);
    MemorySurface screen;
    std::vector<uint8_t> shorter(data.begin(),
                                 data.begin() + static_cast<std::ptrdiff_t>(offset + pixel_bytes));
    ASSERT_TRUE(Draw(screen, shorter).ok());
    ExpectedScreen e{160, 140};
    // Tells ExpectedFrame how many pixel bytes exist; rows are stored from the bottom, so the
    // missing ones are at the top of the picture.
    e.pixel_bytes = pixel_bytes;
    EXPECT_EQ(FrameDifference(screen.Frame(), ExpectedFrame(recipe, e)), "");
  }
}

TEST_F(PreviewTest, StopsWithoutTheExtension) {
  MemorySurface screen;
  screen.SetExtensionPresent(false);
  core::Result<DrawnLogo> drawn = Draw(screen, Logo(LogoRecipe{}));
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(drawn.error().code, ErrorCode::kNoVesa);
  // The run ends after the info call, before the border and the font.
  EXPECT_EQ(screen.Operations(), (std::vector<std::string>{"mode", "probe", "info"}));
  EXPECT_TRUE(screen.WindowMoves().empty());
}

TEST_F(PreviewTest, DrawsTheReferenceLogos) {
  BIOSLOGO_REQUIRE_SHARED();
  struct Case {
    const char* file;
    int width, height;
    uint32_t stride;
  } cases[] = {
      {"logo-im_logo640-0000.in", 640, 480, 640},
      {"logo-im_text320-0130.in", 320, 200, 320},
      {"logo-pil_odd137_16-0041-gray.in", 137, 71, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MemorySurface screen;
    // These logos come from files and have no recipe, so there is no expected frame; size, stride,
    // colour count and stray writes are checked instead.
    core::Result<DrawnLogo> drawn =
        Draw(screen, ReadBytes(*SharedDir() / "corpus" / "lh5-encode" / c.file));
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(drawn->width, c.width);
    EXPECT_EQ(drawn->height, c.height);
    EXPECT_EQ(drawn->stride, c.stride);
    EXPECT_EQ(drawn->colours, 256);
    EXPECT_EQ(screen.StrayWrites(), 0u);
  }
}

TEST(Font8x16Test, DrawsEveryPrintableCodeDistinctlyAndNothingElse) {
  const auto& font = preview::Font8x16();
  // Glyphs seen so far; insert reports false for a shape that is already there, which exposes two
  // codes drawn alike.
  std::set<std::vector<uint8_t>> shapes;
  for (int code = 0; code < 256; ++code) {
    // The font is one flat array with 16 bytes per code, so code 0x41 starts at 65 x 16 = 1040.
    std::vector<uint8_t> glyph(font.begin() + code * 16, font.begin() + code * 16 + 16);
    bool blank = std::all_of(glyph.begin(), glyph.end(), [](uint8_t b) { return b == 0; });
    // Codes 0x21 to 0x7E. The space is left out because its glyph must be blank, and blank glyphs
    // are not entered in the set, where they would collide.
    bool printable = code > 0x20 && code < 0x7F;
    EXPECT_EQ(blank, !printable) << "code " << code;
    if (printable) {
      EXPECT_TRUE(shapes.insert(glyph).second) << "code " << code;
    }
  }
}

}  // namespace
}  // namespace bioslogo::testing
