// SPDX-License-Identifier: GPL-3.0-or-later
// The "-lh5-" encoder's choice of items, its counts and its reuse, and the CRC it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/lzh_encoder_test_support.h"
#include "support/counting_observer.h"

namespace bioslogo::lzh {
namespace {

using testing::CountingObserver;
using namespace encoder_test;  // NOLINT(google-build-using-namespace)

struct Item {
  bool match;
  unsigned value;     // literal byte, or match length
  unsigned distance;  // distance code of a match
  bool operator==(const Item&) const = default;
};

Item Lit(uint8_t b) {
  return {false, b, 0};
}
Item Match(unsigned length, unsigned distance) {
  return {true, length, distance};
}

// The items of the block writer's buffer, from its start up to the write position.
std::vector<Item> BufferedItems(const BlockWriter& w) {
  std::vector<Item> items;
  unsigned at = 0;
  while (at < w.write_pos) {
    const unsigned flags = w.items[at++];
    for (unsigned bit = 0x80; bit != 0 && at < w.write_pos; bit >>= 1) {
      if ((flags & bit) != 0) {
        items.push_back(Match(w.items[at] + 3u,
                              static_cast<unsigned>((w.items[at + 1] << 8) | w.items[at + 2])));
        at += 3;
      } else {
        items.push_back(Lit(w.items[at++]));
      }
    }
  }
  return items;
}

struct EncodeRun {
  std::unique_ptr<Lh5Encoder> encoder = std::make_unique<Lh5Encoder>();
  std::vector<uint8_t> output;
  CountingObserver observer;
};

std::unique_ptr<EncodeRun> Encode(const std::vector<uint8_t>& input) {
  auto run = std::make_unique<EncodeRun>();
  std::vector<uint8_t> out(input.size(), 0xEE);
  EXPECT_TRUE(Lh5Encode(*run->encoder, input, out, &run->observer));
  run->output = Written(out, run->encoder->counters.packed_size);
  return run;
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// ---- CRC ----

TEST(Crc16, AnySplitOfTheDataGivesTheByteByByteValue) {
  std::mt19937 rng(2);
  std::vector<uint8_t> data(64);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  const Crc16Table& table = Crc16Entries();
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; offset + length <= data.size(); ++length) {
      uint16_t expected = 0x1D0F;  // a running value that is not the start value
      for (size_t i = 0; i < length; ++i) {
        expected = static_cast<uint16_t>(table.entry[(expected ^ data[offset + i]) & 0xFF] ^
                                         (expected >> 8));
      }
      for (size_t split : {size_t{0}, length / 3, length}) {
        uint16_t crc = Crc16Update(0x1D0F, data.data() + offset, split);
        crc = Crc16Update(crc, data.data() + offset + split, length - split);
        ASSERT_EQ(crc, expected) << offset << " " << length << " " << split;
      }
    }
  }
}

// ---- encoder ----

TEST(Lh5Encoder, ARunOfOneByteIsOneLiteralAndMatchesOneByteBack) {
  auto run = Encode(std::vector<uint8_t>(300, 'a'));
  EXPECT_EQ(BufferedItems(run->encoder->blocks),
            (std::vector<Item>{Lit('a'), Match(256, 0), Match(43, 0)}));
  EXPECT_EQ(run->encoder->counters.original_size, 300u);
  EXPECT_FALSE(run->encoder->counters.unpackable);
  EXPECT_EQ(run->encoder->counters.packed_size, run->output.size());
}

TEST(Lh5Encoder, OneStepLookAheadPrefersALongerMatchAtTheNextPosition) {
  struct Case {
    std::string input;
    std::vector<Item> items;
  };
  const Case cases[] = {
      // "abc" at 9, then "bcde" at 10: 'a' goes as a literal.
      {"abc1bcde2abcde",
       {Lit('a'), Lit('b'), Lit('c'), Lit('1'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('2'),
        Lit('a'), Match(4, 5)}},
      // "abc" at 8, "bcd" at 9: equal lengths, the first match is sent.
      {"abc1bcd2abcd",
       {Lit('a'), Lit('b'), Lit('c'), Lit('1'), Lit('b'), Lit('c'), Lit('d'), Lit('2'), Match(3, 7),
        Lit('d')}},
      // Two bytes are no match; the last bytes are cut to what remains.
      {"xyQxyRxyzxyz",
       {Lit('x'), Lit('y'), Lit('Q'), Lit('x'), Lit('y'), Lit('R'), Lit('x'), Lit('y'), Lit('z'),
        Match(3, 2)}},
      // Ties go to the most recent position.
      {"abcd1abcd2abcd",
       {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('1'), Match(4, 4), Lit('2'), Match(4, 4)}},
  };
  for (const Case& c : cases) {
    auto run = Encode(Bytes(c.input));
    EXPECT_EQ(BufferedItems(run->encoder->blocks), c.items) << c.input;
  }
}

TEST(Lh5Encoder, CountsSizeCrcAndOneDotPerWindowStep) {
  std::mt19937 rng(3);
  std::vector<uint8_t> input;
  while (input.size() < 3 * 8192 + 100) {
    // Words from a small set: compressible, never a single long run.
    static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "pi "};
    const std::string w = kWords[rng() % 5];
    input.insert(input.end(), w.begin(), w.end());
  }
  auto run = Encode(input);
  EXPECT_EQ(run->observer.window_steps, 3u);
  EXPECT_EQ(run->encoder->counters.original_size, input.size());
  EXPECT_FALSE(run->encoder->counters.unpackable);
  EXPECT_LT(run->output.size(), input.size() / 2);
}

TEST(Lh5Encoder, EmptyAndRandomInputsAreUnpackable) {
  std::mt19937 rng(5);
  std::vector<uint8_t> noise(20000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  for (const std::vector<uint8_t>& input : {std::vector<uint8_t>{}, noise}) {
    auto run = Encode(input);
    EXPECT_TRUE(run->encoder->counters.unpackable) << input.size();
    EXPECT_LE(run->output.size(), input.size());
    EXPECT_EQ(run->encoder->counters.packed_size, run->output.size());
  }
}

TEST(Lh5Encoder, NoDistanceCodeBeyondTheWindowAndEveryByteAccountedFor) {
  // Repeats at many distances, some farther back than the window reaches.
  std::mt19937 rng(11);
  std::vector<uint8_t> input;
  std::vector<uint8_t> block(700);
  for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
  for (int i = 0; i < 16; ++i) {
    input.insert(input.end(), block.begin(), block.end());
    for (int k = 0; k < 9000 / 16 + i * 17; ++k) input.push_back(static_cast<uint8_t>(rng() % 8));
  }
  input.resize(15000);  // one block
  auto run = Encode(input);
  unsigned covered = 0;
  for (const Item& item : BufferedItems(run->encoder->blocks)) {
    if (item.match) {
      EXPECT_GE(item.value, 3u);
      EXPECT_LE(item.value, 256u);
      EXPECT_LE(item.distance, 8190u);
      EXPECT_LE(item.distance + 1, covered) << "a match reaches back only into the data";
      for (unsigned k = 0; k < item.value; ++k) {
        ASSERT_EQ(input[covered + k], input[covered + k - item.distance - 1]) << covered;
      }
      covered += item.value;
    } else {
      EXPECT_EQ(item.value, input[covered]);
      ++covered;
    }
  }
  EXPECT_EQ(covered, input.size());
}

TEST(Lh5Encoder, AnEncoderUsedAgainPacksAsAFreshOne) {
  // The first input takes many branches over several window steps; what it leaves behind in
  // the work areas must not show in the second.
  std::mt19937 rng(17);
  std::vector<uint8_t> first;
  while (first.size() < 5 * 8192) {
    const unsigned kind = static_cast<unsigned>(rng() % 3);
    const size_t n = 1 + rng() % 300;
    for (size_t k = 0; k < n; ++k) {
      first.push_back(static_cast<uint8_t>(kind == 0 ? rng() : kind == 1 ? 'x' : rng() % 6));
    }
  }
  std::vector<uint8_t> second;
  for (unsigned i = 0; second.size() < 3 * 8192 + 77; ++i) {
    second.push_back(static_cast<uint8_t>((i * 7) % 11 + (i / 640) % 5));
  }
  auto pack = [](Lh5Encoder& encoder, const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out(input.size());
    EXPECT_TRUE(Lh5Encode(encoder, input, out));
    return Written(out, encoder.counters.packed_size);
  };
  auto used = std::make_unique<Lh5Encoder>();
  pack(*used, first);
  auto fresh = std::make_unique<Lh5Encoder>();
  EXPECT_EQ(pack(*used, second), pack(*fresh, second));
  EXPECT_EQ(used->counters.packed_size, fresh->counters.packed_size);
}

}  // namespace
}  // namespace bioslogo::lzh
