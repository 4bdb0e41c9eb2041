// SPDX-License-Identifier: GPL-3.0-or-later
// The "-lh5-" encoder side: bit writer, block writer and the encoder's choice of items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/progress.h"
#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "support/counting_observer.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using testing::CountingObserver;

// The first `size` bytes of an output buffer.
std::vector<uint8_t> Written(const std::vector<uint8_t>& out, uint32_t size) {
  return std::vector<uint8_t>(out.begin(), out.begin() + size);
}

// Takes bits most significant first, as the decoder does.
struct BitCursor {
  const std::vector<uint8_t>& bytes;
  size_t bit = 0;
  unsigned Get(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) {
      unsigned byte = bit / 8 < bytes.size() ? bytes[bit / 8] : 0;
      v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    return v;
  }
};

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
        items.push_back(Match(w.items[at] + 3u, (w.items[at + 1] << 8) | w.items[at + 2]));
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

// ---- bit writer ----

TEST(BitWriter, WritesMostSignificantFirstAndPadsTheLastByteWithZeros) {
  struct Case {
    std::vector<std::pair<unsigned, unsigned>> puts;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {{{16, 0xABCD}}, {0xAB, 0xCD}},
      {{{3, 5}, {7, 0}}, {0xA0}},     // pending bits: one padded byte
      {{{8, 0x5A}, {7, 0}}, {0x5A}},  // none pending: nothing added
      {{{1, 1}, {16, 0xFFFF}, {7, 0}}, {0xFF, 0xFF, 0x80}},
      {{{5, 0}, {0, 0}, {5, 31}, {9, 0x155}, {7, 0}}, {0x07, 0xEA, 0xA0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(1000, 0xEE);
    PackCounters counters;
    counters.original_size = 1000;
    auto w = std::make_unique<BitWriter>();
    StartBitWriter(*w, out, &counters);
    for (auto [n, x] : c.puts) PutBits(*w, n, x);
    EXPECT_EQ(Written(out, counters.packed_size), c.expected);
    EXPECT_EQ(counters.packed_size, c.expected.size());
    EXPECT_FALSE(counters.unpackable);
    EXPECT_EQ(out[counters.packed_size], 0xEE) << "nothing written behind the packed size";
  }
}

TEST(BitWriter, StopsAtTheInputSizeReadSoFarAndMarksTheDataUnpackable) {
  std::vector<uint8_t> out(16, 0xEE);
  PackCounters counters;
  counters.original_size = 3;
  auto w = std::make_unique<BitWriter>();
  StartBitWriter(*w, out, &counters);
  PutBits(*w, 16, 0x0102);
  PutBits(*w, 8, 0x03);
  EXPECT_FALSE(counters.unpackable) << "the third byte still fits";
  PutBits(*w, 8, 0x04);
  EXPECT_TRUE(counters.unpackable);
  PutBits(*w, 16, 0x0506);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                       0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(counters.packed_size, 3u);
}

TEST(BitWriter, AnOutputShorterThanTheInputMakesTheDataUnpackableAtItsEnd) {
  std::vector<uint8_t> buffer(8, 0xEE);
  PackCounters counters;
  counters.original_size = 1000;
  auto w = std::make_unique<BitWriter>();
  StartBitWriter(*w, std::span(buffer).first(5), &counters);
  for (int i = 0; i < 4; ++i) PutBits(*w, 16, 0x1122);
  EXPECT_TRUE(counters.unpackable);
  EXPECT_EQ(counters.packed_size, 5u);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x22, 0x11, 0x22, 0x11, 0xEE, 0xEE, 0xEE}));
}

struct Limited {
  std::vector<uint8_t> bytes;
  PackCounters counters;
  bool flagged_with_the_first_byte_dropped = true;
};

// Puts `puts` through a bit writer whose input size read so far is `size`.
Limited PutAll(const std::vector<std::pair<unsigned, unsigned>>& puts, uint32_t size) {
  Limited run;
  std::vector<uint8_t> out(1000, 0xEE);
  run.counters.original_size = size;
  auto w = std::make_unique<BitWriter>();
  StartBitWriter(*w, out, &run.counters);
  unsigned bits = 0;
  for (auto [n, x] : puts) {
    PutBits(*w, n, x);
    bits += n;
    run.flagged_with_the_first_byte_dropped =
        run.flagged_with_the_first_byte_dropped && run.counters.unpackable == (bits / 8 > size);
  }
  run.bytes = Written(out, run.counters.packed_size);
  return run;
}

TEST(BitWriter, WritesEveryByteThatFitsTheInputSizeInPiecesOfAnyWidth) {
  std::mt19937 rng(7);
  std::vector<std::pair<unsigned, unsigned>> puts;
  unsigned total_bits = 0;
  while (total_bits < 8 * 40) {
    const unsigned n = static_cast<unsigned>(rng() % 17);
    puts.emplace_back(n, static_cast<unsigned>(rng()) & ((1u << n) - 1));
    total_bits += n;
  }
  const Limited full = PutAll(puts, 1000);
  ASSERT_EQ(full.bytes.size(), total_bits / 8);
  // Sizes around the points where bytes go out four at a time.
  for (uint32_t size : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 12u, 13u, 39u, 40u}) {
    const Limited run = PutAll(puts, size);
    EXPECT_TRUE(run.flagged_with_the_first_byte_dropped) << size;
    EXPECT_EQ(run.counters.packed_size, std::min(total_bits / 8, size)) << size;
    ASSERT_EQ(run.bytes.size(), run.counters.packed_size) << size;
    EXPECT_TRUE(std::equal(run.bytes.begin(), run.bytes.end(), full.bytes.begin())) << size;
  }
}

// ---- block writer ----

struct BlockRun {
  std::unique_ptr<BlockWriter> writer = std::make_unique<BlockWriter>();
  PackCounters counters;
  std::vector<uint8_t> out = std::vector<uint8_t>(1u << 20);
  BlockRun() {
    counters.original_size = 1u << 30;
    EXPECT_TRUE(StartBlockWriter(*writer, out, &counters));
  }
  std::vector<uint8_t> Output() const { return Written(out, counters.packed_size); }
};

TEST(BlockWriter, ABlockOfOneLiteralByteCostsNoBitsPerItem) {
  BlockRun run;
  for (int i = 0; i < 10; ++i) AddLiteral(*run.writer, 'x');
  FinishBlockWriter(*run.writer);
  std::vector<uint8_t> bytes = run.Output();
  // 16 + 5 + 5 + 9 + 9 bits of the character code, 4 + 4 of the empty position code.
  ASSERT_EQ(bytes.size(), 7u);
  BitCursor bits{bytes};
  EXPECT_EQ(bits.Get(16), 10u) << "item count";
  EXPECT_EQ(bits.Get(5), 0u);
  EXPECT_EQ(bits.Get(5), 0u);
  EXPECT_EQ(bits.Get(9), 0u);
  EXPECT_EQ(bits.Get(9), unsigned{'x'});
  EXPECT_EQ(bits.Get(4), 0u) << "no position symbols";
  EXPECT_EQ(bits.Get(4), 0u);
  EXPECT_EQ(bits.Get(4), 0u) << "padding";
}

TEST(BlockWriter, AnEmptyBlockNamesSymbolZero) {
  BlockRun run;
  FinishBlockWriter(*run.writer);
  std::vector<uint8_t> bytes = run.Output();
  EXPECT_EQ(bytes, std::vector<uint8_t>(7, 0));
}

TEST(BlockWriter, ABlockOfOneMatchSymbolStillSendsTheDistanceBits) {
  BlockRun run;
  AddMatch(*run.writer, 256 + 7, 5);  // 3 significant bits: 2 extra bits "01"
  AddMatch(*run.writer, 256 + 7, 2);  // 2 significant bits: 1 extra bit "0"
  FinishBlockWriter(*run.writer);
  std::vector<uint8_t> bytes = run.Output();
  BitCursor bits{bytes};
  EXPECT_EQ(bits.Get(16), 2u);
  EXPECT_EQ(bits.Get(5 + 5 + 9), 0u);
  EXPECT_EQ(bits.Get(9), 263u);
  // Position code of symbols 2 and 3, one bit each: count 4, lengths 0, 0, 1, 1.
  EXPECT_EQ(bits.Get(4), 4u);
  EXPECT_EQ(bits.Get(3), 0u);
  EXPECT_EQ(bits.Get(3), 0u);
  EXPECT_EQ(bits.Get(3), 1u);
  EXPECT_EQ(bits.Get(3), 1u);
  EXPECT_EQ(bits.Get(1), 1u) << "symbol 3";
  EXPECT_EQ(bits.Get(2), 1u) << "low bits of 5";
  EXPECT_EQ(bits.Get(1), 0u) << "symbol 2";
  EXPECT_EQ(bits.Get(1), 0u) << "low bit of 2";
}

TEST(BlockWriter, TheFirstBlockIsWrittenWhenAGroupWouldStartAt16360) {
  // Groups of 8 literals take 9 bytes, groups of 8 matches 25; a group opens at the
  // write position reached.
  struct Case {
    unsigned literal_groups;
    unsigned match_groups;
    bool block_written;
  };
  const Case cases[] = {
      {1814, 1, false},  // 16351: one more group still fits
      {1815, 1, true},   // 16360
  };
  for (const Case& c : cases) {
    BlockRun run;
    for (unsigned g = 0; g < c.literal_groups; ++g) {
      for (int i = 0; i < 8; ++i) AddLiteral(*run.writer, static_cast<uint8_t>('a' + i));
    }
    for (int i = 0; i < 8; ++i) AddMatch(*run.writer, 300, 77);
    const unsigned reached = 9 * c.literal_groups + 25 * c.match_groups;
    ASSERT_EQ(run.writer->write_pos, reached);
    AddLiteral(*run.writer, 'z');
    EXPECT_EQ(run.counters.packed_size > 0, c.block_written) << reached;
    EXPECT_EQ(run.writer->write_pos, c.block_written ? 2u : reached + 2) << reached;
  }
}

TEST(BlockWriter, StopsWithTheFirstByteBeyondTheInputSizeWhereverItFalls) {
  // One block of literals and matches; the input sizes fall on both sides of its length,
  // so the items are walked with and without the room test.
  std::mt19937 rng(13);
  auto add_items = [&rng](BlockWriter& w) {
    for (int i = 0; i < 3000; ++i) {
      if (rng() % 4 == 0) {
        AddMatch(w, 256 + static_cast<unsigned>(rng() % 40), static_cast<unsigned>(rng() % 8191));
      } else {
        AddLiteral(w, static_cast<uint8_t>(rng() % 64 + (rng() % 8 == 0 ? 128 : 0)));
      }
    }
  };
  auto write = [&](uint32_t size) {
    rng.seed(13);
    BlockRun run;
    run.counters.original_size = size;
    add_items(*run.writer);
    FinishBlockWriter(*run.writer);
    return std::make_pair(run.Output(), run.counters);
  };
  const auto [full, full_counters] = write(1u << 30);
  ASSERT_FALSE(full_counters.unpackable);
  const auto length = static_cast<uint32_t>(full.size());
  for (uint32_t size :
       {0u, 1u, length / 2, length - 5, length - 4, length - 1, length, length + 1}) {
    const auto [bytes, counters] = write(size);
    EXPECT_EQ(counters.unpackable, length > size) << size;
    EXPECT_EQ(counters.packed_size, std::min(length, size)) << size;
    ASSERT_EQ(bytes.size(), counters.packed_size) << size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), full.begin())) << size;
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
