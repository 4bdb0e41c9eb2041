// SPDX-License-Identifier: GPL-3.0-or-later
// The "-lh5-" encoder's writers: the bit writer and its input-size bound, and the block writer's
// code tables and first block.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/lzh_encoder_test_support.h"
#include "support/counting_observer.h"

namespace bioslogo::lzh {
namespace {

using namespace encoder_test;  // NOLINT(google-build-using-namespace)

// Takes bits most significant first, as the decoder does.
struct BitCursor {
  // Held by reference, so the vector must outlive the cursor and stay unchanged while it is read.
  const std::vector<uint8_t>& bytes;
  size_t bit = 0;
  unsigned Get(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) {
      // Past the end the cursor yields zero bits, so a stream that is too short shows up as wrong
      // values instead of an out-of-range read.
      unsigned byte = bit / 8 < bytes.size() ? bytes[bit / 8] : 0;
      // Bit 0 of the cursor is the top bit of the first byte (shift 7), bit 7 its lowest (shift
      // 0), bit 8 the top of the second.
      v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    return v;
  }
};

// ---- bit writer ----

TEST(BitWriter, WritesMostSignificantFirstAndPadsTheLastByteWithZeros) {
  struct Case {
    // Pairs of bit count and value. A closing {7, 0} flushes: with 1 to 7 bits pending it
    // completes one byte, with none pending it stays short of a byte and adds nothing.
    std::vector<std::pair<unsigned, unsigned>> puts;
    std::vector<uint8_t> expected;
  };
  // The last case packs 00000 11111 101010101, which is 19 bits: 00000111, 11101010, then 101
  // filled up by the flush to 10100000. The two flush bits left over never reach the output, and
  // the put of width 0 leaves no trace.
  const Case cases[] = {
      {{{16, 0xABCD}}, {0xAB, 0xCD}},
      {{{3, 5}, {7, 0}}, {0xA0}},     // pending bits: one padded byte
      {{{8, 0x5A}, {7, 0}}, {0x5A}},  // none pending: nothing added
      {{{1, 1}, {16, 0xFFFF}, {7, 0}}, {0xFF, 0xFF, 0x80}},
      {{{5, 0}, {0, 0}, {5, 31}, {9, 0x155}, {7, 0}}, {0x07, 0xEA, 0xA0}},
  };
  for (const Case& c : cases) {
    // The 0xEE fill makes a stray write behind the packed size visible; zeros would hide a stray
    // padding byte.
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
  // Puts after the overflow must leave both the buffer and the packed size as they were.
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
  // The span covers 5 of the 8 bytes, so the last three show any write beyond it. The third put
  // straddles the end: its 0x11 lands in byte 5 and its 0x22 is dropped. The input size of 1000
  // plays no part.
  StartBitWriter(*w, std::span(buffer).first(5), &counters);
  for (int i = 0; i < 4; ++i) PutBits(*w, 16, 0x1122);
  EXPECT_TRUE(counters.unpackable);
  EXPECT_EQ(counters.packed_size, 5u);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x22, 0x11, 0x22, 0x11, 0xEE, 0xEE, 0xEE}));
}

struct Limited {
  std::vector<uint8_t> bytes;
  PackCounters counters;
  // Stays true while, after every put, the unpackable flag agrees with the count of whole bytes
  // put so far; one mismatch makes it false for good.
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
    // With size 3 the flag must be clear up to 31 bits (3 whole bytes) and set from 32 bits on.
    // Pending bits do not count until they fill a byte.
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
  // The last put adds at most 16 bits to at most 319, so the total is 320 to 335 bits: 40 or 41
  // whole bytes. Nothing is flushed, so the rest stays unwritten.
  while (total_bits < 8 * 40) {
    const unsigned n = static_cast<unsigned>(rng() % 17);
    // The mask keeps the value within its n bits; for n = 0 it is 0, for n = 16 it is 0xFFFF.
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
    // A limited run must be a prefix of the full one: the bound cuts the stream but changes no
    // byte before the cut.
    EXPECT_TRUE(std::equal(run.bytes.begin(), run.bytes.end(), full.bytes.begin())) << size;
  }
}

// ---- block writer ----

struct BlockRun {
  std::unique_ptr<BlockWriter> writer = std::make_unique<BlockWriter>();
  PackCounters counters;
  std::vector<uint8_t> out = std::vector<uint8_t>(1u << 20);
  BlockRun() {
    // Far above what these tests write, so the input-size bound stays out of play unless a test
    // lowers it.
    counters.original_size = 1u << 30;
    // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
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
  // A count of 0 announces the single-symbol form: the next field of the same width names the
  // symbol, and its items then take no bits.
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
  // The same 52 bits of heads as for a single literal, here all zero with the item count and both
  // symbols 0, padded to 7 bytes.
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
  // Both matches share symbol 263, so the character code has the single-symbol form and the items
  // spend bits on positions alone.
  EXPECT_EQ(bits.Get(5 + 5 + 9), 0u);
  EXPECT_EQ(bits.Get(9), 263u);
  // Position code of symbols 2 and 3, one bit each: count 4, lengths 0, 0, 1, 1.
  EXPECT_EQ(bits.Get(4), 4u);
  EXPECT_EQ(bits.Get(3), 0u);
  EXPECT_EQ(bits.Get(3), 0u);
  EXPECT_EQ(bits.Get(3), 1u);
  EXPECT_EQ(bits.Get(3), 1u);
  // Canonical codes go up with the symbol at equal length: symbol 2 gets 0, symbol 3 gets 1. The
  // distance 5 is binary 101; its top bit is implied by symbol 3, so 01 follows.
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
    // A full group does not open the next one, so the position still stands at the end of the
    // eighth match.
    ASSERT_EQ(run.writer->write_pos, reached);
    AddLiteral(*run.writer, 'z');
    EXPECT_EQ(run.counters.packed_size > 0, c.block_written) << reached;
    // The ninth item opens a group and takes 2 bytes, counted from 0 if the block was written
    // first, else from the position reached.
    EXPECT_EQ(run.writer->write_pos, c.block_written ? 2u : reached + 2) << reached;
  }
}

TEST(BlockWriter, StopsWithTheFirstByteBeyondTheInputSizeWhereverItFalls) {
  // One block of literals and matches; the input sizes fall on both sides of its length,
  // so the items are walked with and without the room test.
  std::mt19937 rng(13);
  auto add_items = [&rng](BlockWriter& w) {
    // 3000 items are 375 groups of at most 25 bytes, 9375 in all, well below 16360, so the block
    // goes out at the finish and not before.
    for (int i = 0; i < 3000; ++i) {
      if (rng() % 4 == 0) {
        AddMatch(w, 256 + static_cast<unsigned>(rng() % 40), static_cast<unsigned>(rng() % 8191));
      } else {
        AddLiteral(w, static_cast<uint8_t>(rng() % 64 + (rng() % 8 == 0 ? 128 : 0)));
      }
    }
  };
  auto write = [&](uint32_t size) {
    // Reseeding gives every run the same items, without which the outputs could not be compared.
    rng.seed(13);
    BlockRun run;
    // Set after the writer was started: the expectations below need the bound to be taken from the
    // counters when bytes are written.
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
    // A size equal to the length still fits; the flag needs at least one byte too many.
    EXPECT_EQ(counters.unpackable, length > size) << size;
    EXPECT_EQ(counters.packed_size, std::min(length, size)) << size;
    ASSERT_EQ(bytes.size(), counters.packed_size) << size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), full.begin())) << size;
  }
}

}  // namespace
}  // namespace bioslogo::lzh
