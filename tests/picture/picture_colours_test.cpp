// SPDX-License-Identifier: GPL-3.0-or-later
// Gray conversion, the weighted colour terms and the reservation of the message colours.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "core/format.h"
#include "picture/bitmap_layout.h"
#include "picture/gray_palette.h"
#include "picture/logo_data.h"
#include "picture/message_colours.h"
#include "support/picture_test_bitmaps.h"

namespace bioslogo::picture {
namespace {

using bioslogo::testing::Rgb;
using bioslogo::testing::TestBitmap;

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
  GrayPalette(table);
  for (size_t i = 0; i < cases.size(); ++i) {
    const uint8_t level = cases[i].second;
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + static_cast<std::ptrdiff_t>(4 * i),
                                   table.begin() + static_cast<std::ptrdiff_t>(4 * i + 4)),
              (std::vector<uint8_t>{level, level, level, 0x5A}))
        << "entry " << i;
  }
}

TEST(MessageColours, WhiteFromSixBit59AndGrayFrom168To171) {
  // Each test of a component on its own: a colour counts only when all three pass (the
  // 6-bit value is the 8-bit one divided by 4).
  struct Case {
    Rgb colour;
    bool black, white, gray;
  };
  const std::vector<Case> cases = {
      {{236, 236, 236}, false, true, false},  {{232, 232, 232}, false, false, false},
      {{255, 240, 236}, false, true, false},  {{236, 236, 232}, false, false, false},
      {{236, 232, 236}, false, false, false}, {{232, 236, 236}, false, false, false},
      {{168, 168, 168}, false, false, true},  {{171, 171, 171}, false, false, true},
      {{168, 171, 169}, false, false, true},  {{167, 168, 168}, false, false, false},
      {{172, 168, 168}, false, false, false}, {{168, 168, 100}, false, false, false},
      {{168, 100, 168}, false, false, false}, {{0, 0, 0}, true, false, false},
      {{3, 3, 3}, true, false, false},        {{4, 0, 0}, false, false, false},
      {{0, 4, 0}, false, false, false},       {{0, 0, 4}, false, false, false},
  };
  for (const Case& c : cases) {
    const uint8_t entry[4] = {c.colour.blue, c.colour.green, c.colour.red, 0};
    MessageColours found = FindMessageColours(entry);
    const std::string name = std::to_string(c.colour.red) + "," + std::to_string(c.colour.green) +
                             "," + std::to_string(c.colour.blue);
    EXPECT_EQ(found.black == 0, c.black) << name;
    EXPECT_EQ(found.white == 0, c.white) << name;
    EXPECT_EQ(found.gray == 0, c.gray) << name;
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
  core::Result<std::vector<uint8_t>> built = BuildLogoData(t.Bytes(), gray, 0x0120);
  Reserved r;
  if (!built) {
    ADD_FAILURE() << "not converted: " << core::ErrorName(built.error().code);
    return r;
  }
  const std::vector<uint8_t>& logo = *built;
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
  std::vector<Rgb> colours = bioslogo::testing::PlainColours(256);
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
    std::vector<uint8_t> bitmap = Picture(bioslogo::testing::PlainColours(n), {pixels}).Bytes();
    core::Result<std::vector<uint8_t>> logo = BuildLogoData(bitmap, false, 0x0130);
    ASSERT_FALSE(logo.ok());
    EXPECT_EQ(logo.error().code, core::ErrorCode::kNotEnoughColours);
  }
  // Three entries do when two hold message colours and the third is unused.
  std::vector<Rgb> two = {{0, 0, 0}, {40, 40, 40}, {255, 255, 255}};
  Reserved r = Reserve(Picture(two, {{0, 2, 2}}));
  EXPECT_EQ(r.colours, (std::vector<Rgb>{kBlack, kGray, {255, 255, 255}}));
  EXPECT_EQ(r.marks, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(r.lines, (std::vector<std::vector<uint8_t>>{{0, 2, 2}}));
  // The same table with the third entry in use cannot take the gray.
  core::Result<std::vector<uint8_t>> logo =
      BuildLogoData(Picture(two, {{0, 1, 2}}).Bytes(), false, 0x0120);
  ASSERT_FALSE(logo.ok());
  EXPECT_EQ(logo.error().code, core::ErrorCode::kNotEnoughColours);
}

// The reservation as its steps read, pass by pass over every pixel: the reference that the
// one-walk reservation must match byte for byte.
bool ReserveByWalkingEveryPass(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  PadToPicture(bitmap, layout);
  uint8_t* table = bitmap.data() + core::kColourTableAt;
  const uint32_t entries = layout.colours;
  auto entry = [&](uint32_t i) { return table + 4 * size_t{i}; };
  auto set = [](uint8_t* q, uint8_t v) { q[0] = q[1] = q[2] = v; };
  MessageColours found = FindMessageColours({table, 4 * size_t{entries}});
  std::vector<uint8_t> missing;  // 8-bit values of gray, black, white
  if (found.gray == kNoColour) missing.push_back(168);
  if (found.black == kNoColour) missing.push_back(0);
  if (found.white == kNoColour) missing.push_back(252);
  for (int i : {found.black, found.white, found.gray}) {
    if (i != kNoColour) entry(static_cast<uint32_t>(i))[3] = 1;
  }
  if (missing.empty()) return true;
  auto is_found = [&](uint32_t c) {
    int ci = static_cast<int>(c);
    return ci == found.black || ci == found.white || ci == found.gray;
  };
  const uint32_t pixel_entries = std::min(entries, 256u);
  for (uint32_t threshold = 3; threshold <= 63; ++threshold) {
    std::vector<uint8_t> merge;
    std::array<bool, 256> listed{};
    for (uint32_t r = layout.height; r-- > 0;) {
      for (uint32_t x = 0; x < layout.width; ++x) {
        uint8_t c = bitmap[PixelOffset(layout, r, x)];
        if (c >= pixel_entries) continue;
        const uint8_t* q = entry(c);
        if (!is_found(c) && !listed[c] && Brightness(q[2], q[1], q[0]) <= threshold) {
          merge.push_back(c);
          listed[c] = true;
          entry(merge.front())[3] = 1;
        } else {
          entry(c)[3] = 1;
        }
      }
    }
    for (uint32_t r = 0; r < layout.height && !merge.empty(); ++r) {
      for (uint32_t x = 0; x < layout.width; ++x) {
        uint8_t& c = bitmap[PixelOffset(layout, r, x)];
        if (c < pixel_entries && listed[c]) c = merge.front();
      }
    }
    for (size_t k = 1; k < merge.size(); ++k) {
      set(entry(merge[k]), 0);
      entry(merge[k])[3] = 0;
    }
    size_t placed = 0;
    for (uint32_t i = 0; i < entries && placed < missing.size(); ++i) {
      if (entry(i)[3] == 0) set(entry(i), missing[placed++]);
    }
    if (placed == missing.size()) return true;
  }
  return false;
}

// Pictures of many kinds: full and short tables, tables longer than the pixel values, the
// message colours present or not, dark colours spread over every brightness, unused
// entries, pixel values beyond the table, and pictures that need many passes.
TEST(ReserveMessageColours, MatchesAWalkOverThePictureForEveryPass) {
  std::mt19937 random(20240611);
  int converted = 0;
  int merged = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const size_t entries =
        std::vector<size_t>{2, 3, 4, 5, 16, 100, 255, 256, 300}[static_cast<size_t>(round % 9)];
    std::vector<Rgb> colours;
    const uint32_t darkness = 1 + random() % 256;  // how dark the colours run
    for (size_t i = 0; i < entries; ++i) {
      auto component = [&] { return static_cast<uint8_t>(random() % darkness); };
      colours.push_back({component(), component(), component()});
    }
    if (round % 5 == 0) colours[random() % entries] = kBlack;
    if (round % 7 == 0) colours[random() % entries] = kWhite;
    if (round % 11 == 0) colours[random() % entries] = kGray;
    const uint32_t width = 1 + static_cast<uint32_t>(random() % 40);
    const uint32_t height =
        std::max<uint32_t>(1 + static_cast<uint32_t>(random() % 30), 300 / width + 1);
    const uint32_t values = round % 4 == 0 ? 256 : static_cast<uint32_t>(entries);
    // Every other picture uses every value (a full table), the others values below `used`.
    const bool every_value = round % 2 == 0;
    const uint32_t used = 1 + static_cast<uint32_t>(random() % values);
    TestBitmap t;
    t.Colours(colours);
    t.Picture(width, height, [&](uint32_t x, uint32_t line) {
      uint32_t at = line * width + x;
      if (every_value && at < values) return static_cast<uint8_t>((at * 37) % values);
      return static_cast<uint8_t>(random() % (every_value ? values : used));
    });
    if (round % 3 == 0) t.pixels.resize(t.pixels.size() * 3 / 4);  // the rest reads as 0

    std::vector<uint8_t> ours = t.Bytes();
    std::vector<uint8_t> reference = ours;
    std::optional<BitmapLayout> layout = ReadBitmapLayout(ours);
    ASSERT_TRUE(layout.has_value());
    if (round % 2 == 1) {
      GrayPalette({ours.data() + 54, 4 * entries});
      GrayPalette({reference.data() + 54, 4 * entries});
    }
    const std::vector<uint8_t> before = ours;
    const bool reserved = ReserveMessageColours(ours, *layout);
    EXPECT_EQ(reserved, ReserveByWalkingEveryPass(reference, *layout));
    EXPECT_TRUE(ours == reference);
    converted += reserved ? 1 : 0;
    merged +=
        std::equal(before.begin() + layout->off_bits, before.end(), ours.begin() + layout->off_bits)
            ? 0
            : 1;
  }
  EXPECT_GT(converted, 200);
  EXPECT_GT(merged, 50);  // pictures whose pixels the merges changed
}

}  // namespace
}  // namespace bioslogo::picture
