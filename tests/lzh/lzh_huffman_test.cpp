// SPDX-License-Identifier: GPL-3.0-or-later
// Code construction of the block writer: exact lengths, codes, root and leaf order, and the
// 16-bit limit with one observer call (bioslogo's "17") per adjustment step.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/progress.h"
#include "lzh/huffman_code.h"
#include "support/counting_observer.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using testing::CountingObserver;

// Runs the Huffman code builder on symbol counts and gathers what it produces, so that tests can
// compare root, lengths, codes, leaf order and the number of limit steps. Build makes the code
// twice, with and without an observer, and requires equal results. Expected values come from a
// shared case file, read by a small line parser, and from cases worked out by hand. Random counts
// are checked by properties instead: the Kraft sum must be exactly full and the lengths must fall
// along the leaf order.
struct CodeResult {
  unsigned root = 0;
  std::vector<unsigned> lengths;
  std::vector<unsigned> codes;
  std::vector<unsigned> leaf_order;
  size_t seventeens = 0;
};

CodeResult Build(const std::vector<unsigned>& freq) {
  const unsigned n = static_cast<unsigned>(freq.size());
  // Room for n leaves and up to n - 1 inner nodes, which are numbered from n on; with 4 symbols
  // the root is node 6.
  std::vector<uint16_t> f(2 * n - 1, 0);
  for (unsigned i = 0; i < n; ++i) f[i] = static_cast<uint16_t>(freq[i]);
  // The filler values differ from 0, so an entry that the builder leaves unwritten shows up, also
  // for symbols that do not occur.
  std::vector<uint8_t> lengths(n, 0xEE);
  std::vector<uint16_t> codes(n, 0xEEEE);
  auto tree = std::make_unique<HuffmanTree>();
  CodeResult r;
  CountingObserver observer;
  r.root = MakeHuffmanCode(*tree, n, f.data(), lengths.data(), codes.data(), &observer);
  r.seventeens = observer.limited;
  EXPECT_EQ(observer.window_steps, 0u) << "only shortened codes are reported";
  // Without an observer the code is the same.
  std::vector<uint16_t> f2(2 * n - 1, 0);
  // New arrays and a new tree, so the second run cannot lean on what the first one wrote.
  for (unsigned i = 0; i < n; ++i) f2[i] = static_cast<uint16_t>(freq[i]);
  std::vector<uint8_t> lengths2(n, 0xEE);
  std::vector<uint16_t> codes2(n, 0xEEEE);
  auto tree2 = std::make_unique<HuffmanTree>();
  EXPECT_EQ(MakeHuffmanCode(*tree2, n, f2.data(), lengths2.data(), codes2.data()), r.root);
  EXPECT_EQ(lengths2, lengths);
  EXPECT_EQ(codes2, codes);
  r.lengths.assign(lengths.begin(), lengths.end());
  r.codes.assign(codes.begin(), codes.end());
  r.leaf_order.assign(tree->leaf_order, tree->leaf_order + tree->leaf_count);
  return r;
}

// The Kraft sum of the lengths in units of 2^-16; a complete code gives 65536.
uint64_t KraftSum(const std::vector<unsigned>& lengths) {
  uint64_t sum = 0;
  for (unsigned l : lengths) {
    // Lengths must not exceed 16, since the shift count is unsigned. Lengths 3, 1, 3, 2 give 8192
    // + 32768 + 8192 + 16384 = 65536.
    if (l != 0) sum += uint64_t{1} << (16 - l);
  }
  return sum;
}

// ---- a reader for the one-object-a-line case file: strings, numbers, arrays of numbers ----

struct JsonCase {
  std::map<std::string, std::string> strings;
  std::map<std::string, std::vector<unsigned>> numbers;  // a plain number is a 1-element list
};

// Moves the index i through the line and returns false at the first character that does not fit.
// Indexing a string at its size gives a zero character, so a line cut short fails a comparison
// instead of being read past its end. Text behind the closing brace is not looked at.
bool ParseCase(const std::string& line, JsonCase& out) {
  size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  // Takes everything up to the next quote; escapes are not understood.
  auto string_at = [&](std::string& s) {
    if (line[i] != '"') return false;
    size_t end = line.find('"', i + 1);
    if (end == std::string::npos) return false;
    s = line.substr(i + 1, end - i - 1);
    i = end + 1;
    return true;
  };
  auto number_at = [&](unsigned& v) {
    size_t start = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == start) return false;
    v = static_cast<unsigned>(std::stoul(line.substr(start, i - start)));
    return true;
  };
  skip();
  if (i >= line.size() || line[i++] != '{') return false;
  for (;;) {
    skip();
    std::string key;
    if (!string_at(key)) return false;
    skip();
    if (line[i++] != ':') return false;
    skip();
    if (line[i] == '"') {
      if (!string_at(out.strings[key])) return false;
    } else if (line[i] == '[') {
      ++i;
      // Creates the entry even for "[]", so an empty array becomes an empty list.
      std::vector<unsigned>& list = out.numbers[key];
      for (;;) {
        skip();
        if (line[i] == ']') {
          ++i;
          break;
        }
        unsigned v;
        if (!number_at(v)) return false;
        list.push_back(v);
        skip();
        // The comma is optional here, so "[1 2]" and "[1,]" are accepted too.
        if (line[i] == ',') ++i;
      }
    } else {
      unsigned v;
      if (!number_at(v)) return false;
      out.numbers[key] = {v};
    }
    skip();
    if (line[i] == ',') {
      ++i;
      continue;
    }
    return line[i] == '}';
  }
}

TEST(HuffmanCode, ReferenceCases) {
  BIOSLOGO_REQUIRE_SHARED();
  std::ifstream in(*testing::SharedDir() / "corpus/huffman/cases.jsonl");
  ASSERT_TRUE(in);
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    JsonCase c;
    ASSERT_TRUE(ParseCase(line, c)) << line.substr(0, 60);
    const std::string label = c.strings["label"];
    // Stays valid while later lookups add missing keys, because inserting into a std::map does not
    // move its elements.
    const std::vector<unsigned>& freq = c.numbers["freq"];
    ASSERT_EQ(freq.size(), c.numbers["alphabet"].at(0)) << label;
    CodeResult r = Build(freq);
    EXPECT_EQ(r.root, c.numbers["root"].at(0)) << label;
    EXPECT_EQ(r.lengths, c.numbers["lengths"]) << label;
    EXPECT_EQ(r.codes, c.numbers["codes"]) << label;
    EXPECT_EQ(r.seventeens, c.numbers["seventeens"].at(0)) << label;
    ++cases;
  }
  // A file without cases must not count as a pass.
  EXPECT_GT(cases, 0);
}

TEST(HuffmanCode, FewerThanTwoSymbolsGiveThatSymbolAsRootWithNoLengths) {
  struct Case {
    std::vector<unsigned> freq;
    unsigned root;
  };
  const Case cases[] = {
      {std::vector<unsigned>(14, 0), 0},
      {{0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
      {std::vector<unsigned>(510, 0), 0},
  };
  for (const Case& c : cases) {
    CodeResult r = Build(c.freq);
    // A root below the alphabet size is a symbol, not an inner node; this is how a one-symbol code
    // is told from a tree.
    EXPECT_EQ(r.root, c.root);
    EXPECT_EQ(r.lengths, std::vector<unsigned>(c.freq.size(), 0));
    EXPECT_EQ(r.codes, std::vector<unsigned>(c.freq.size(), 0));
    EXPECT_EQ(r.seventeens, 0u);
  }
}

TEST(HuffmanCode, TiesTakeTheLowerSymbolFirstAndTheLeastFrequentGetsTheLongestCode) {
  // Symbols 0 and 2 are equally rare; 0 entered the heap first and leaves it first.
  CodeResult r = Build({1, 5, 1, 2});
  // 0 and 2 join as node 4 (count 2), that joins 3 as node 5 (count 4), and that joins 1 as node
  // 6. The depths are 3, 3, 2 and 1 along this order.
  EXPECT_EQ(r.leaf_order, (std::vector<unsigned>{0, 2, 3, 1}));
  EXPECT_EQ(r.lengths, (std::vector<unsigned>{3, 1, 3, 2}));
  // Canonical: shorter codes first, increasing symbol order within a length.
  EXPECT_EQ(r.codes, (std::vector<unsigned>{6, 0, 7, 2}));
  EXPECT_EQ(r.root, 6u);  // nodes 4, 5, 6 were made in turn
}

TEST(HuffmanCode, DeepTreesAreCutToSixteenBitsWithOneSeventeenPerStep) {
  // Fibonacci counts make a tree as deep as the alphabet; 19 symbols need two steps.
  std::vector<unsigned> fib = {1, 1};
  while (fib.size() < 19) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  // Uncut, the lengths would be 18, 18, 17, 16 and on down to 1. Setting the first three to 16
  // gives a Kraft sum of 4 + 2 + 4 + ... + 32768 = 65538, two units too many, which matches the
  // two steps.
  CodeResult r = Build(fib);
  EXPECT_EQ(r.seventeens, 2u);
  EXPECT_EQ(r.lengths, (std::vector<unsigned>{16, 16, 16, 16, 15, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                              4, 3, 2, 1}));
  EXPECT_EQ(KraftSum(r.lengths), 65536u);
}

TEST(HuffmanCode, RandomCountsGiveCompleteCodesOfAtMostSixteenBits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // The alphabet sizes of the character/length, length and position codes.
    const unsigned n = round % 3 == 0 ? 510 : (round % 3 == 1 ? 19 : 14);
    std::vector<unsigned> freq(n, 0);
    unsigned present = 0;
    for (unsigned& f : freq) {
      // Skewed counts, many zero, so that some rounds need the length limit.
      if (rng() % 3 != 0) continue;
      // Either 1 to 4, or one more than a power of two, from 2 to 2049.
      f = 1u + (rng() % 2 == 0 ? rng() % 4 : (1u << (rng() % 12)));
      ++present;
    }
    // With fewer than two symbols there is no tree: the lengths are all 0 and the Kraft sum could
    // not be full.
    if (present < 2) continue;
    CodeResult r = Build(freq);
    EXPECT_GE(r.root, n);
    EXPECT_EQ(KraftSum(r.lengths), 65536u) << "round " << round;
    EXPECT_EQ(r.leaf_order.size(), present);
    for (unsigned s = 0; s < n; ++s) {
      EXPECT_LE(r.lengths[s], 16u);
      EXPECT_EQ(r.lengths[s] == 0, freq[s] == 0) << "symbol " << s;
    }
    // Along the leaf order the lengths never grow.
    for (size_t i = 1; i < r.leaf_order.size(); ++i) {
      // Equal counts may still get different lengths, so the order is checked along the leaves and
      // not by count.
      EXPECT_GE(r.lengths[r.leaf_order[i - 1]], r.lengths[r.leaf_order[i]]);
    }
  }
}

}  // namespace
}  // namespace bioslogo::lzh
