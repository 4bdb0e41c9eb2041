// Gray conversion, the weighted colour terms and the reservation of the message colours.
#include <gtest/gtest.h>

#include <cmath>

#include "lzh/header.h"
#include "picture/bitmap_layout.h"
#include "picture/gray_palette.h"
#include "picture/logo_data.h"
#include "picture/message_colours.h"
#include "picture_test_bitmaps.h"

namespace bioslogo {
namespace {

using testing::Rgb;
using testing::TestBitmap;

// v times the double nearest to `weight`, divided by 2^extra_shift, truncated: formed
// exactly from the double's 53-bit mantissa.
uint32_t ExactTerm(uint32_t v, double weight, int extra_shift) {
  int exponent = 0;
  double fraction = std::frexp(weight, &exponent);  // weight = fraction x 2^exponent
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  return static_cast<uint32_t>((v * mantissa) >> (53 - exponent + extra_shift));
}

TEST(WeightedTerms, AreTheExactTruncatedProducts) {
  for (uint32_t v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(RedTerm(v), ExactTerm(v, 0.3, 0));
    EXPECT_EQ(GreenTerm(v), ExactTerm(v, 0.59, 0));
    EXPECT_EQ(BlueTerm(v), ExactTerm(v, 0.11, 0));
    EXPECT_EQ(RedQuarterTerm(v), ExactTerm(v, 0.3, 2));
    EXPECT_EQ(GreenQuarterTerm(v), ExactTerm(v, 0.59, 2));
    EXPECT_EQ(BlueQuarterTerm(v), ExactTerm(v, 0.11, 2));
  }
  // The values where the doubles' distance from the decimals shows.
  EXPECT_EQ(RedTerm(10), 2u);
  EXPECT_EQ(RedTerm(250), 74u);
  EXPECT_EQ(GreenTerm(100), 58u);
  EXPECT_EQ(GreenTerm(200), 117u);
  EXPECT_EQ(BlueTerm(100), 11u);
  EXPECT_EQ(RedQuarterTerm(40), 2u);
  EXPECT_EQ(RedQuarterTerm(240), 17u);
  EXPECT_EQ(Brightness(255, 255, 255), 63u);
}

TEST(GrayPalette, TurnsEveryEntryIntoItsGrayLevel) {
  const std::vector<std::pair<Rgb, uint8_t>> cases = {
      {{255, 255, 255}, 254}, {{10, 10, 10}, 8},  {{128, 128, 128}, 127}, {{0, 0, 0}, 0},
      {{255, 0, 0}, 76},      {{0, 255, 0}, 150}, {{0, 0, 255}, 28},      {{100, 100, 100}, 98},
  };
  std::vector<uint8_t> table;
  for (const auto& [c, level] : cases) table.insert(table.end(), {c.blue, c.green, c.red, 0x5A});
  GrayPalette(table.data(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const uint8_t level = cases[i].second;
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 4 * i, table.begin() + 4 * i + 4),
              (std::vector<uint8_t>{level, level, level, 0x5A}))
        << "entry " << i;
  }
}

TEST(MessageColours, WhiteFromSixBit59AndGrayFrom168To171) {
  struct Case {
    Rgb colour;
    bool white, gray;
  };
  const std::vector<Case> cases = {
      {{236, 236, 236}, true, false},  {{232, 232, 232}, false, false},
      {{255, 240, 236}, true, false},  {{168, 168, 168}, false, true},
      {{171, 171, 171}, false, true},  {{168, 171, 169}, false, true},
      {{167, 168, 168}, false, false}, {{172, 168, 168}, false, false},
  };
  for (const Case& c : cases) {
    const uint8_t entry[4] = {c.colour.blue, c.colour.green, c.colour.red, 0};
    MessageColours found = FindMessageColours(entry, 1);
    EXPECT_EQ(found.white == 0, c.white) << int{c.colour.red};
    EXPECT_EQ(found.gray == 0, c.gray) << int{c.colour.red};
  }
}

// A bitmap of `colours` with the picture `lines` (top line first).
TestBitmap Picture(const std::vector<Rgb>& colours,
                   const std::vector<std::vector<uint8_t>>& lines) {
  TestBitmap t;
  t.Colours(colours);
  t.Picture(static_cast<uint32_t>(lines[0].size()), static_cast<uint32_t>(lines.size()),
            [&](uint32_t x, uint32_t line) { return lines[line][x]; });
  return t;
}

struct Reserved {
  std::vector<Rgb> colours;
  std::vector<uint8_t> marks;
  std::vector<std::vector<uint8_t>> lines;  // top line first
};

// Converts with the message colours reserved and reads the result back.
Reserved Reserve(const TestBitmap& t, bool gray = false) {
  std::vector<uint8_t> bitmap = t.Bytes();
  std::vector<uint8_t> logo;
  EXPECT_EQ(BuildLogoData(bitmap, gray, 0x0120, logo), LogoConversion::kConverted);
  Reserved r;
  std::optional<BitmapLayout> layout = ReadBitmapLayout(logo);
  if (!layout) {
    ADD_FAILURE() << "no layout";
    return r;
  }
  for (uint32_t i = 0; i < layout->colours; ++i) {
    const uint8_t* q = logo.data() + 54 + 4 * i;
    r.colours.push_back({q[2], q[1], q[0]});
    r.marks.push_back(q[3]);
  }
  for (uint32_t line = 0; line < layout->height; ++line) {
    const uint8_t* row = logo.data() + PixelOffset(*layout, layout->height - 1 - line, 0);
    r.lines.emplace_back(row, row + layout->width);
  }
  return r;
}

const Rgb kGray{168, 168, 168}, kBlack{0, 0, 0}, kWhite{252, 252, 252};

TEST(ReserveMessageColours, TableWithAllThreeOnlyGetsTheMarks) {
  std::vector<Rgb> colours = {{90, 20, 20}, {250, 250, 250}, {2, 1, 3}, {170, 169, 168}, {5, 5, 5}};
  TestBitmap t = Picture(colours, {{0, 4, 4}, {0, 0, 4}});
  Reserved r = Reserve(t);
  EXPECT_EQ(r.colours, colours);
  // White 1, black 2, gray 3 are marked; the picture's own colours are not.
  EXPECT_EQ(r.marks, (std::vector<uint8_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(r.lines, (std::vector<std::vector<uint8_t>>{{0, 4, 4}, {0, 0, 4}}));
}

TEST(ReserveMessageColours, FullTableMergesTheDarkestIntoTheFirstMetFromTheTop) {
  // Entries 0 to 4 are dark (brightness 1 to 2); the rest are plain colours.
  std::vector<Rgb> colours = testing::PlainColours(256);
  for (uint8_t i = 0; i < 5; ++i) colours[i] = {static_cast<uint8_t>(8 + i), 8, 8};
  std::vector<std::vector<uint8_t>> lines(16, std::vector<uint8_t>(16));
  for (uint32_t i = 0; i < 256; ++i) lines[i / 16][i % 16] = static_cast<uint8_t>(255 - i);
  lines[0][3] = 3;  // the first dark pixel met, in the top line
  lines[15][12] = 252;
  Reserved r = Reserve(Picture(colours, lines));

  std::vector<std::vector<uint8_t>> merged = lines;
  for (auto& line : merged) {
    for (uint8_t& p : line) {
      if (p <= 4) p = 3;
    }
  }
  EXPECT_EQ(r.lines, merged);
  std::vector<Rgb> expected_colours = colours;
  expected_colours[0] = kGray;
  expected_colours[1] = kBlack;
  expected_colours[2] = kWhite;
  expected_colours[4] = kBlack;
  EXPECT_EQ(r.colours, expected_colours);
  std::vector<uint8_t> marks(256, 1);
  for (int i : {0, 1, 2, 4}) marks[static_cast<size_t>(i)] = 0;
  EXPECT_EQ(r.marks, marks);
}

TEST(ReserveMessageColours, BlackPresentGrayAndWhiteGoToTheFirstFreeEntries) {
  std::vector<Rgb> colours = {{64, 64, 64}, {0, 0, 0}, {100, 0, 0},
                              {1, 2, 3},    {9, 9, 9}, {7, 7, 7}};
  Reserved r = Reserve(Picture(colours, {{0, 1, 2, 0}, {2, 2, 1, 0}}));
  std::vector<Rgb> expected = colours;
  expected[3] = kGray;
  expected[4] = kWhite;
  EXPECT_EQ(r.colours, expected);
  EXPECT_EQ(r.marks, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(r.lines, (std::vector<std::vector<uint8_t>>{{0, 1, 2, 0}, {2, 2, 1, 0}}));
}

// Entry 2 (21, 21, 21) has brightness 4, but 3 once gray (level 20); entry 3 (24, 24, 24)
// has 4 either way. With one unused entry, two more must be freed.
TEST(ReserveMessageColours, GrayTableDecidesTheBrightness) {
  std::vector<Rgb> colours = {{8, 8, 8}, {12, 12, 12}, {21, 21, 21}, {24, 24, 24}, {100, 100, 100}};
  TestBitmap t = Picture(colours, {{0, 1, 2, 3}});

  // Plain: at threshold 3 only entry 1 merges; at 4 entries 2 and 3 merge as well.
  Reserved plain = Reserve(t);
  EXPECT_EQ(plain.lines, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0}}));
  EXPECT_EQ(plain.colours, (std::vector<Rgb>{{8, 8, 8}, kGray, kBlack, kWhite, kBlack}));

  // Gray: entries 1 and 2 merge at threshold 3, entry 3 stays.
  Reserved gray = Reserve(t, true);
  EXPECT_EQ(gray.lines, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 3}}));
  EXPECT_EQ(gray.colours, (std::vector<Rgb>{{6, 6, 6}, kGray, kBlack, {23, 23, 23}, kWhite}));
  EXPECT_EQ(gray.marks, (std::vector<uint8_t>{1, 0, 0, 1, 0}));
}

TEST(ReserveMessageColours, TableOfFewerThanFourEntriesGivesUp) {
  for (size_t n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < n; ++i) pixels.push_back(static_cast<uint8_t>(i));
    std::vector<uint8_t> bitmap = Picture(testing::PlainColours(n), {pixels}).Bytes();
    std::vector<uint8_t> logo;
    EXPECT_EQ(BuildLogoData(bitmap, false, 0x0130, logo), LogoConversion::kNotEnoughColours);
  }
  // Three entries do when two hold message colours and the third is unused.
  std::vector<Rgb> two = {{0, 0, 0}, {40, 40, 40}, {255, 255, 255}};
  Reserved r = Reserve(Picture(two, {{0, 2, 2}}));
  EXPECT_EQ(r.colours, (std::vector<Rgb>{kBlack, kGray, {255, 255, 255}}));
  EXPECT_EQ(r.marks, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(r.lines, (std::vector<std::vector<uint8_t>>{{0, 2, 2}}));
  // The same table with the third entry in use cannot take the gray.
  std::vector<uint8_t> bitmap = Picture(two, {{0, 1, 2}}).Bytes();
  std::vector<uint8_t> logo;
  EXPECT_EQ(BuildLogoData(bitmap, false, 0x0120, logo), LogoConversion::kNotEnoughColours);
}

}  // namespace
}  // namespace bioslogo
