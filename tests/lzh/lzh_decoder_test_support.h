// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the -lh5- decoder and the member reader share: -lh5- streams written here bit
// by bit, their code tables and items, and the checks of what a member unpacks to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/format.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"
#include "support/test_support.h"

namespace bioslogo::lzh::decoder_test {

using bioslogo::testing::ReadBytes;
using Bytes = std::vector<uint8_t>;
using Unpacked = core::Result<UnpackedMember>;

// Bits, most significant first; the last byte is padded with zero bits.
struct BitWriter {
  Bytes bytes;
  unsigned used = 8;  // bits used of the last byte

  void Put(unsigned n, uint32_t value) {
    for (unsigned i = n; i > 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> (i - 1)) & 1u) bytes.back() |= static_cast<uint8_t>(0x80u >> used);
      ++used;
    }
  }
  void Ones(unsigned n) {
    for (unsigned i = 0; i < n; ++i) Put(1, 1);
  }
};

// A member in this system's header form, then `tail` (what follows the member in the file).
inline Bytes MakeMember(const char method[5], const Bytes& data, uint32_t original_size,
                        const Bytes& tail = {}) {
  LzhHeader h;
  BuildLzhHeader(h, method, static_cast<uint32_t>(data.size()), original_size,
                 ParseLoadAddress(core::kLogoLoadAddress), "DATA.BIN", 0);
  Bytes out(h.bytes, h.bytes + LzhHeaderTotal(h));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Canonical codes for a set of lengths, as the decoder assigns them.
inline std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  unsigned count[18] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  unsigned first[18] = {};
  for (unsigned l = 1; l < 17; ++l) first[l + 1] = (first[l] + count[l]) * 2;
  std::vector<uint16_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(first[lengths[s]]++);
  }
  return codes;
}

// Lengths of a complete code over `symbols` (at least two) of an alphabet of `size`.
inline std::vector<uint8_t> CompleteLengths(const std::vector<unsigned>& symbols, size_t size) {
  unsigned m = 0;
  while ((1u << m) < symbols.size()) ++m;
  size_t shorter = (size_t{1} << m) - symbols.size();
  std::vector<uint8_t> lengths(size, 0);
  for (size_t i = 0; i < symbols.size(); ++i) {
    lengths[symbols[i]] = static_cast<uint8_t>(i < shorter ? m - 1 : m);
  }
  return lengths;
}

inline void PutSmallLength(BitWriter& w, unsigned length) {
  if (length < 7) {
    w.Put(3, length);
  } else {
    w.Put(3, 7);
    w.Ones(length - 7);
    w.Put(1, 0);
  }
}

// Length-code or position lengths with the count up to the last one that is not 0.
inline void PutSmallLengths(BitWriter& w, const std::vector<uint8_t>& lengths, unsigned count_bits,
                            bool zero_run) {
  size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  w.Put(count_bits, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    PutSmallLength(w, lengths[i]);
    if (zero_run && i == 2) {
      unsigned k = 0;
      while (k < 3 && 3 + k < n && lengths[3 + k] == 0) ++k;
      w.Put(2, k);
      i += k;
    }
  }
}

struct Item {
  unsigned symbol;        // below 256 a literal, else a match of length symbol - 253
  unsigned distance = 0;  // distance code: the match starts distance + 1 bytes back
};
inline Item Literal(uint8_t b) {
  return Item{b};
}
inline Item Match(unsigned length, unsigned back) {
  return Item{length + 253, back - 1};
}

inline unsigned BitCount(unsigned v) {
  unsigned n = 0;
  while (v >> n) ++n;
  return n;
}

// The lengths of one block's three codes.
struct BlockCodes {
  std::vector<uint8_t> length_code;  // 19
  std::vector<uint8_t> chars;        // 510
  std::vector<uint8_t> positions;    // 14
};

// The character/length lengths in the length code; with zero_runs, runs of zeros take
// symbols 1 (3 to 18 zeros) and 2 (20 to 531), else every zero is symbol 0.
inline void PutCharLengths(BitWriter& w, const BlockCodes& codes, bool zero_runs) {
  const std::vector<uint8_t>& t_len = codes.length_code;
  const std::vector<uint16_t> t_code = CanonicalCodes(t_len);
  auto put = [&](unsigned s) { w.Put(t_len[s], t_code[s]); };
  size_t n = codes.chars.size();
  while (n > 0 && codes.chars[n - 1] == 0) --n;
  w.Put(9, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n;) {
    if (codes.chars[i] != 0) {
      put(codes.chars[i] + 2u);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < n && codes.chars[i + run] == 0) ++run;
    if (!zero_runs || run < 3 || run == 19) run = 1;
    if (run == 1) {
      put(0);
    } else if (run <= 18) {
      put(1);
      w.Put(4, static_cast<uint32_t>(run - 3));
    } else {
      put(2);
      w.Put(9, static_cast<uint32_t>(run - 20));
    }
    i += run;
  }
}

// One block with the given codes; every symbol of the items must have a length. With
// item_ends, the number of bits written after each item is kept there.
inline void PutBlockWithCodes(BitWriter& w, const std::vector<Item>& items, const BlockCodes& codes,
                              bool zero_runs, std::vector<size_t>* item_ends = nullptr) {
  std::vector<uint16_t> char_code = CanonicalCodes(codes.chars);
  std::vector<uint16_t> pos_code = CanonicalCodes(codes.positions);
  w.Put(16, static_cast<uint32_t>(items.size()));
  PutSmallLengths(w, codes.length_code, 5, true);
  PutCharLengths(w, codes, zero_runs);
  PutSmallLengths(w, codes.positions, 4, false);
  for (const Item& item : items) {
    w.Put(codes.chars[item.symbol], char_code[item.symbol]);
    if (item.symbol >= 256) {
      unsigned p = BitCount(item.distance);
      w.Put(codes.positions[p], pos_code[p]);
      if (p > 1) w.Put(p - 1, item.distance & ((1u << (p - 1)) - 1));
    }
    if (item_ends != nullptr) item_ends->push_back(w.bytes.size() * 8 - 8 + w.used);
  }
}

// One block with complete codes over exactly the symbols its items use (the position code
// always holds symbol 0 as well, so that it has two symbols at least).
inline void PutBlock(BitWriter& w, const std::vector<Item>& items) {
  std::vector<unsigned> chars, positions{0};
  for (const Item& item : items) {
    if (std::find(chars.begin(), chars.end(), item.symbol) == chars.end()) {
      chars.push_back(item.symbol);
    }
    unsigned p = BitCount(item.distance);
    if (item.symbol >= 256 && std::find(positions.begin(), positions.end(), p) == positions.end()) {
      positions.push_back(p);
    }
  }
  if (chars.size() < 2) chars.push_back(chars.empty() || chars[0] != 0 ? 0 : 1);
  if (positions.size() < 2) positions.push_back(1);
  BlockCodes codes;
  codes.chars = CompleteLengths(chars, 510);
  codes.positions = CompleteLengths(positions, 14);
  // The length code: all 19 symbols, 13 of 4 bits and 6 of 5 bits.
  codes.length_code.assign(19, 4);
  for (size_t i = 13; i < 19; ++i) codes.length_code[i] = 5;
  PutBlockWithCodes(w, items, codes, false);
}

// What the items produce.
inline Bytes Expand(const std::vector<Item>& items) {
  Bytes out;
  for (const Item& item : items) {
    if (item.symbol < 256) {
      out.push_back(static_cast<uint8_t>(item.symbol));
      continue;
    }
    // Before the first byte a match reads zeros.
    for (unsigned i = 0; i < item.symbol - 253; ++i)
      out.push_back(out.size() > item.distance ? out[out.size() - item.distance - 1] : 0);
  }
  return out;
}

inline Unpacked Unpack(const Bytes& image, uint32_t offset = 0, uint32_t limit = UINT32_MAX) {
  return UnpackMember(image, offset, limit);
}

inline void ExpectDecodes(const Unpacked& u, const Bytes& expected) {
  ASSERT_TRUE(u.ok()) << core::ErrorName(u.error().code);
  EXPECT_FALSE(u->end_of_archive);
  EXPECT_FALSE(u->unknown_method);
  ASSERT_EQ(u->data.size(), expected.size());
  EXPECT_TRUE(u->data == expected);
}

inline Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

inline std::vector<Item> Literals(const Bytes& bytes) {
  std::vector<Item> items;
  for (uint8_t b : bytes) items.push_back(Literal(b));
  return items;
}

}  // namespace bioslogo::lzh::decoder_test
