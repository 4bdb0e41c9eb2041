// SPDX-License-Identifier: GPL-3.0-or-later
// The member reader and the -lh5- decoder over memory: reference members, streams made here
// bit by bit, stored members, unknown methods, header and read failures, malformed code
// tables, the size limit, and the pieces of the piecewise reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/format.h"
#include "lzh/crc16.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using bioslogo::testing::ReadBytes;
using Bytes = std::vector<uint8_t>;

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
Bytes MakeMember(const char method[5], const Bytes& data, uint32_t original_size,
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
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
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
std::vector<uint8_t> CompleteLengths(const std::vector<unsigned>& symbols, size_t size) {
  unsigned m = 0;
  while ((1u << m) < symbols.size()) ++m;
  size_t shorter = (size_t{1} << m) - symbols.size();
  std::vector<uint8_t> lengths(size, 0);
  for (size_t i = 0; i < symbols.size(); ++i) {
    lengths[symbols[i]] = static_cast<uint8_t>(i < shorter ? m - 1 : m);
  }
  return lengths;
}

void PutSmallLength(BitWriter& w, unsigned length) {
  if (length < 7) {
    w.Put(3, length);
  } else {
    w.Put(3, 7);
    w.Ones(length - 7);
    w.Put(1, 0);
  }
}

// Length-code or position lengths with the count up to the last one that is not 0.
void PutSmallLengths(BitWriter& w, const std::vector<uint8_t>& lengths, unsigned count_bits,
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
Item Literal(uint8_t b) {
  return Item{b};
}
Item Match(unsigned length, unsigned back) {
  return Item{length + 253, back - 1};
}

unsigned BitCount(unsigned v) {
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
void PutCharLengths(BitWriter& w, const BlockCodes& codes, bool zero_runs) {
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
void PutBlockWithCodes(BitWriter& w, const std::vector<Item>& items, const BlockCodes& codes,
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
void PutBlock(BitWriter& w, const std::vector<Item>& items) {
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

// Whether the lengths make a complete code (the sum of 2^-length is 1).
bool IsComplete(const std::vector<uint8_t>& lengths) {
  uint32_t sum = 0;
  for (uint8_t l : lengths) {
    if (l != 0) sum += 1u << (16 - l);
  }
  return sum == 1u << 16;
}

// What the items produce.
Bytes Expand(const std::vector<Item>& items) {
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

using Unpacked = core::Result<UnpackedMember>;

Unpacked Unpack(const Bytes& image, uint32_t offset = 0, uint32_t limit = UINT32_MAX) {
  return UnpackMember(image, offset, limit);
}

void ExpectDecodes(const Unpacked& u, const Bytes& expected) {
  ASSERT_TRUE(u.ok()) << core::ErrorName(u.error().code);
  EXPECT_FALSE(u->end_of_archive);
  EXPECT_FALSE(u->unknown_method);
  ASSERT_EQ(u->data.size(), expected.size());
  EXPECT_TRUE(u->data == expected);
}

void ExpectError(const Unpacked& u, core::ErrorCode code) {
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error().code, code) << core::ErrorName(u.error().code);
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

std::vector<Item> Literals(const Bytes& bytes) {
  std::vector<Item> items;
  for (uint8_t b : bytes) items.push_back(Literal(b));
  return items;
}

TEST(MemberReader, DecodesEveryReferenceMember) {
  BIOSLOGO_REQUIRE_SHARED();
  auto dir = *testing::SharedDir() / "corpus" / "lh-decode";
  std::ifstream index(dir / "index.tsv");
  std::string line;
  std::getline(index, line);  // column names
  int members = 0;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    std::string name, source, method, orig, crc;
    fields >> name >> source >> method >> orig >> crc;
    SCOPED_TRACE(name);
    Unpacked u = Unpack(ReadBytes(dir / (name + ".lzh")));
    ExpectDecodes(u, ReadBytes(dir / (name + ".out")));
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u->data.size(), std::stoul(orig));
    EXPECT_EQ(Crc16Update(0, u->data.data(), u->data.size()), std::stoul(crc, nullptr, 16));
    ++members;
  }
  EXPECT_GT(members, 0);
}

TEST(MemberReader, DecodesTheMembersOfThisSystemsWriter) {
  BIOSLOGO_REQUIRE_SHARED();
  auto dir = *testing::SharedDir() / "corpus" / "lh5-encode";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".member") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto input = entry.path();
    ExpectDecodes(Unpack(ReadBytes(entry.path())), ReadBytes(input.replace_extension(".in")));
  }
}

TEST(MemberReader, SingleSymbolBlockCostsNoBitsPerItem) {
  BitWriter w;
  // Block 1: five items of the only symbol 'A'; every code is of the single-symbol form.
  w.Put(16, 5);
  w.Put(5, 0);
  w.Put(5, 0);
  w.Put(9, 0);
  w.Put(9, 'A');
  w.Put(4, 0);
  w.Put(4, 0);
  // Block 2 follows at once: if the items had taken bits, it would be misread.
  std::vector<Item> second = {Literal('B'), Literal('C'), Match(4, 2)};
  PutBlock(w, second);
  Bytes expected = {'A', 'A', 'A', 'A', 'A', 'B', 'C', 'B', 'C', 'B', 'C'};
  ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, 11)), expected);
}

TEST(MemberReader, DecodesMatchesOfStreamsMadeHere) {
  Bytes random = RandomBytes(8185, 7);
  struct Case {
    const char* what;
    std::vector<Item> items;
  };
  std::vector<Item> one_chunk = Literals(Bytes(random.begin(), random.begin() + 8180));
  one_chunk.push_back(Match(12, 100));
  std::vector<Item> crossing = Literals(random);
  crossing.push_back(Match(8, 300));  // 7 bytes in the first chunk, 1 in the second
  std::vector<Item> reaching_back = crossing;
  reaching_back.push_back(Match(256, 8000));  // from the first chunk, still in the window
  reaching_back.push_back(Match(3, 8192));
  const Case cases[] = {
      {"one byte back", {Literal('x'), Match(10, 1)}},
      {"overlapping copy", {Literal('a'), Literal('b'), Literal('c'), Match(200, 3)}},
      {"8192 bytes in one chunk", one_chunk},
      {"8193 bytes, match across the chunk end", crossing},
      {"matches reaching into the previous chunk", reaching_back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    PutBlock(w, c.items);
    Bytes expected = Expand(c.items);
    ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, static_cast<uint32_t>(expected.size()))),
                  expected);
  }
  EXPECT_EQ(Expand(one_chunk).size(), 8192u);
  EXPECT_EQ(Expand(crossing).size(), 8193u);
}

TEST(MemberReader, CodesOf16BitsDecode) {
  // 16 bits is the longest length a code may have. Here the length code and the
  // character/length code both hold lengths of 16, written in the stream as 111 and nine
  // 1-bits and as the length-code symbol 18; the items use the two 16-bit characters.
  BlockCodes codes;
  // Symbols 0, 1, 17 and 18 of 16 bits, 2 to 13 of 1 to 12 bits, 14 of 13, 15 and 16 of 15.
  codes.length_code = {16, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 16, 16};
  // 'a' to 'o' of 1 to 15 bits, 'Q' and the match of 47 bytes (symbol 300) of 16 bits.
  codes.chars.assign(510, 0);
  for (unsigned i = 0; i < 15; ++i) codes.chars['a' + i] = static_cast<uint8_t>(i + 1);
  codes.chars['Q'] = 16;
  codes.chars[300] = 16;
  // Positions of 1 to 13 bits: the longer ones lie below the 8-bit table too.
  codes.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13};
  ASSERT_TRUE(IsComplete(codes.length_code) && IsComplete(codes.chars) &&
              IsComplete(codes.positions));

  // 4500 literals of every character, then matches near and far.
  std::vector<Item> items;
  for (unsigned i = 0; i < 4500; ++i) {
    items.push_back(Literal(static_cast<uint8_t>(i % 16 == 15 ? 'Q' : 'a' + i % 16)));
  }
  for (unsigned back : {1u, 16u, 17u, 40u, 2000u, 4096u, 4097u}) {
    items.push_back(Match(47, back));
    items.push_back(Literal('Q'));
    items.push_back(Literal('o'));
  }
  for (bool zero_runs : {false, true}) {
    SCOPED_TRACE(zero_runs ? "zero runs of symbols 1 and 2" : "every zero of symbol 0");
    BitWriter w;
    PutBlockWithCodes(w, items, codes, zero_runs);
    const Bytes expected = Expand(items);
    ASSERT_EQ(expected.size(), 4500u + 7 * 49);
    ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, static_cast<uint32_t>(expected.size()))),
                  expected);
  }
}

TEST(MemberReader, ItemCountZeroStandsFor65536Items) {
  // The count field holds the low 16 bits of 65536; the next block follows those items.
  std::vector<Item> first = Literals(RandomBytes(65536, 2));
  std::vector<Item> second = {Literal('Z'), Match(9, 1)};
  BitWriter w;
  PutBlock(w, first);
  PutBlock(w, second);
  Bytes expected = Expand(first);
  Bytes tail = Expand(second);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, static_cast<uint32_t>(expected.size()))),
                expected);
}

TEST(MemberReader, MemberAtAnOffsetBetweenOtherBytes) {
  std::vector<Item> items = {Literal('h'), Literal('i'), Match(6, 2)};
  BitWriter w;
  PutBlock(w, items);
  Bytes image(100, 0xFF);
  Bytes member = MakeMember("-lh5-", w.bytes, 8, Bytes(50, 0xAA));
  image.insert(image.end(), member.begin(), member.end());
  ExpectDecodes(Unpack(image, 100), Expand(items));
}

TEST(MemberReader, StoredMemberIsCopiedByteForByte) {
  Bytes data = RandomBytes(20000, 3);
  ExpectDecodes(Unpack(MakeMember("-lh0-", data, 20000, Bytes(64, 0xFF))), data);
}

TEST(MemberReader, StoredMemberShorterThanItsSizeStopsWithoutReadingTheNextModule) {
  // The header claims 300 bytes but the member holds 200; the next module's bytes are not
  // taken for its data.
  Bytes image = MakeMember("-lh0-", RandomBytes(200, 4), 300, Bytes(500, 0x55));
  ExpectError(Unpack(image), core::ErrorCode::kTruncated);
  // A size that no memory holds is refused the same way, without a try to set it aside.
  ExpectError(Unpack(MakeMember("-lh0-", RandomBytes(200, 4), 0xFFFFFFF0u)),
              core::ErrorCode::kTruncated);
}

TEST(MemberReader, UncompressedSizeZeroGivesNoContent) {
  for (const char* method : {"-lh0-", "-lh4-", "-lh5-"}) {
    SCOPED_TRACE(method);
    ExpectDecodes(Unpack(MakeMember(method, Bytes{0x12, 0x34}, 0)), Bytes{});
  }
}

TEST(MemberReader, UnknownMethodGivesNoContentAndItsFourthByte) {
  const struct {
    const char* method;
    uint8_t byte;
  } cases[] = {
      {"-lh6-", 54},
      {"-lz5-", 53},
      {"-lh5x", 53},
      {"-lh\xE9-", 233},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Even a declared size above the limit: no content is made of an unknown method.
    Unpacked u = Unpack(MakeMember(c.method, RandomBytes(40, 1), 40), 0, 10);
    ASSERT_TRUE(u.ok());
    EXPECT_TRUE(u->unknown_method);
    EXPECT_FALSE(u->end_of_archive);
    EXPECT_EQ(u->method_byte, c.byte);
    EXPECT_TRUE(u->data.empty());
  }
}

TEST(MemberReader, WrongHeaderChecksum) {
  Bytes image = MakeMember("-lh0-", Bytes(16, 'z'), 16);
  image[1] ^= 0x01;
  ExpectError(Unpack(image), core::ErrorCode::kHeaderChecksum);
}

TEST(MemberReader, OffsetsAndHeadersOutsideTheImageAreTruncated) {
  Bytes member = MakeMember("-lh0-", Bytes(16, 'z'), 16);
  const struct {
    const char* what;
    Bytes image;
    uint32_t offset;
  } cases[] = {
      {"offset at the end", member, static_cast<uint32_t>(member.size())},
      {"offset beyond the end", member, 0xFFFFFFF0u},
      {"header cut short", Bytes(member.begin(), member.begin() + 20), 0},
      {"size byte alone", Bytes{33}, 0},
      {"empty image", Bytes{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError(Unpack(c.image, c.offset), core::ErrorCode::kTruncated);
  }
}

TEST(MemberReader, ArchiveEndGivesNoMember) {
  Unpacked u = Unpack(Bytes{0x00, 0xFF, 0xFF});
  ASSERT_TRUE(u.ok());
  EXPECT_TRUE(u->end_of_archive);
  EXPECT_FALSE(u->unknown_method);
  EXPECT_TRUE(u->data.empty());
}

TEST(MemberReader, DeclaredSizeAboveTheLimitIsRefusedBeforeAnyBufferIsSized) {
  BitWriter w;
  PutBlock(w, {Literal('a'), Match(20, 1)});
  const struct {
    const char* method;
    Bytes data;
    uint32_t declared;
    uint32_t limit;
    bool refused;
  } cases[] = {
      {"-lh5-", w.bytes, 21, 21, false},
      {"-lh5-", w.bytes, 21, 20, true},
      {"-lh0-", Bytes(21, 7), 21, 20, true},
      // Far more than memory holds: refused at once, not tried.
      {"-lh5-", w.bytes, 0xFFFFFFF0u, 4u << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.declared));
    Unpacked u = Unpack(MakeMember(c.method, c.data, c.declared), 0, c.limit);
    if (!c.refused) {
      ExpectDecodes(u, Expand({Literal('a'), Match(20, 1)}));
      continue;
    }
    ExpectError(u, core::ErrorCode::kMemberTooLarge);
    EXPECT_EQ(u.error().value, c.declared);
  }
}

// A member whose packed data ends early goes on as zero bits. Here they are easy to follow:
// the letter Z has the code of the single bit 0, so where an item ends at a byte boundary
// and the data stop, every item left in the block is a Z; after the block, zero bits make
// block heads too, each of 65536 items of the one symbol 0 at no bits. The block is one of
// about 10 KB of random literals and matches.
struct EarlyEndStream {
  Bytes packed;
  std::vector<Item> items;
  std::vector<size_t> item_ends;  // in bits
  uint32_t original = 0;          // the block's bytes, then 70000 more
};
EarlyEndStream MakeEarlyEndStream() {
  BlockCodes codes;
  // 'Z' of one bit; the other literals and the match of 3 bytes of nine.
  codes.chars.assign(510, 9);
  codes.chars['Z'] = 1;
  std::fill(codes.chars.begin() + 257, codes.chars.end(), 0);
  codes.positions = CompleteLengths({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 14);
  codes.length_code.assign(19, 4);
  for (size_t i = 13; i < 19; ++i) codes.length_code[i] = 5;
  EarlyEndStream s;
  std::mt19937 gen(9);
  for (int i = 0; i < 7800; ++i) {
    if (i % 10 == 9) {
      s.items.push_back(Match(3, 1 + static_cast<unsigned>(gen() % 1000)));
    } else {
      s.items.push_back(Literal(static_cast<uint8_t>(gen())));
    }
  }
  BitWriter w;
  PutBlockWithCodes(w, s.items, codes, true, &s.item_ends);
  s.packed = w.bytes;
  s.original = static_cast<uint32_t>(Expand(s.items).size() + 70000);
  return s;
}

// What the member decodes to when its data stop after the first `kept` items.
Bytes ContentCutAfter(const EarlyEndStream& s, size_t kept) {
  std::vector<Item> items(s.items.begin(), s.items.begin() + static_cast<long>(kept));
  items.insert(items.end(), s.items.size() - kept, Literal('Z'));
  Bytes content = Expand(items);
  content.resize(s.original, 0);
  return content;
}

TEST(MemberReader, PackedDataEndingEarlyGoesOnAsZeroBits) {
  const EarlyEndStream s = MakeEarlyEndStream();
  ASSERT_GE(s.packed.size(), 10000u);
  ASSERT_EQ(s.original, 7020u + 780 * 3 + 70000);
  ExpectDecodes(Unpack(MakeMember("-lh5-", s.packed, s.original)),
                ContentCutAfter(s, s.items.size()));
  // Cuts at the first items behind byte 6000 that end at a byte boundary, long after the
  // decoder's first fills, each with the last byte before the cut not zero.
  int cuts = 0;
  for (size_t kept = 0; kept < s.items.size() && cuts < 8; ++kept) {
    const size_t cut = s.item_ends[kept] / 8;
    if (s.item_ends[kept] % 8 != 0 || cut < 6000 || s.packed[cut - 1] == 0) continue;
    ++cuts;
    const Bytes first(s.packed.begin(), s.packed.begin() + static_cast<long>(cut));
    Bytes padded = first;
    padded.resize(s.packed.size(), 0);
    // The image ends inside the member's data.
    Bytes image = MakeMember("-lh5-", s.packed, s.original);
    image.resize(image.size() - (s.packed.size() - cut));
    const struct {
      std::string what;
      Bytes image;
    } cases[] = {
        {"padded with zero bytes", MakeMember("-lh5-", padded, s.original)},
        {"the image ends", image},
        // The packed size ends at the cut; the bytes behind belong to the next module.
        {"0xFF bytes behind", MakeMember("-lh5-", first, s.original, Bytes(4096 * 3, 0xFF))},
        {"seven bytes behind", MakeMember("-lh5-", first, s.original, Bytes(7, 0x5A))},
        {"nothing behind", MakeMember("-lh5-", first, s.original)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what + ", cut at byte " + std::to_string(cut) + " after item " +
                   std::to_string(kept));
      ExpectDecodes(Unpack(c.image), ContentCutAfter(s, kept + 1));
    }
  }
  EXPECT_EQ(cuts, 8);
}

TEST(MemberReader, MatchBeforeTheFirstByteReadsZerosInEveryMember) {
  // One reader for both members: the first one's bytes must not show in the second.
  MemberReader reader;
  BitWriter noise;
  PutBlock(noise, Literals(RandomBytes(9000, 5)));
  const Bytes first = MakeMember("-lh5-", noise.bytes, 9000);
  ASSERT_TRUE(reader.Start(first, 0).ok());
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(reader.NextPiece().ok());
  BitWriter w;
  PutBlock(w, {Match(5, 100), Literal('q')});
  const Bytes second = MakeMember("-lh5-", w.bytes, 6);
  ASSERT_TRUE(reader.Start(second, 0).ok());
  core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
  ASSERT_TRUE(piece.ok());
  EXPECT_EQ(Bytes(piece->begin(), piece->end()), (Bytes{0, 0, 0, 0, 0, 'q'}));
}

// The length code that the character/length cases below use: symbols 0 to 3 of 2 bits.
void PutShortLengthCode(BitWriter& w) {
  w.Put(5, 4);
  for (int i = 0; i < 3; ++i) w.Put(3, 2);
  w.Put(2, 0);
  w.Put(3, 2);
}
// Symbol s of that code.
void PutLengthSymbol(BitWriter& w, unsigned s) {
  w.Put(2, s);
}

TEST(MemberReader, MalformedTablesStopWithBadTable) {
  const struct {
    const char* what;
    std::function<void(BitWriter&)> head;  // what follows the 16-bit item count
  } cases[] = {
      {"length-code count 20", [](BitWriter& w) { w.Put(5, 20); }},
      {"length-code single symbol 19",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 19);
       }},
      {"length-code length 17",
       [](BitWriter& w) {
         w.Put(5, 1);
         PutSmallLength(w, 17);
       }},
      {"length-code length 20 (all ones)",
       [](BitWriter& w) {
         w.Put(5, 1);
         w.Ones(16);
       }},
      {"length-code incomplete",
       [](BitWriter& w) {
         w.Put(5, 2);
         w.Put(3, 1);
         w.Put(3, 2);
       }},
      {"length-code three of one bit",
       [](BitWriter& w) {
         w.Put(5, 3);
         for (int i = 0; i < 3; ++i) w.Put(3, 1);
         w.Put(2, 0);
       }},
      {"length-code over-subscribed to a multiple of 2^16",
       [](BitWriter& w) {
         w.Put(5, 4);
         for (int i = 0; i < 3; ++i) w.Put(3, 1);
         w.Put(2, 0);
         w.Put(3, 1);
       }},
      {"character/length count 511",
       [](BitWriter& w) {
         PutShortLengthCode(w);
         w.Put(9, 511);
         PutLengthSymbol(w, 2);
         w.Put(9, 490);          // 510 zeros
         PutLengthSymbol(w, 3);  // and one length more than the alphabet holds
       }},
      {"character/length single symbol 510",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 510);
       }},
      {"character/length long zero run past the end",
       [](BitWriter& w) {
         PutShortLengthCode(w);
         w.Put(9, 510);
         PutLengthSymbol(w, 2);
         w.Put(9, 511);  // 531 zeros
       }},
      {"character/length short zero run past the end",
       [](BitWriter& w) {
         PutShortLengthCode(w);
         w.Put(9, 510);
         PutLengthSymbol(w, 2);
         w.Put(9, 480);  // 500 zeros
         PutLengthSymbol(w, 1);
         w.Put(4, 15);  // 18 more
       }},
      {"character/length incomplete",
       [](BitWriter& w) {
         PutShortLengthCode(w);
         w.Put(9, 1);
         PutLengthSymbol(w, 3);  // one code of length 1
       }},
      {"character/length over-subscribed",
       [](BitWriter& w) {
         PutShortLengthCode(w);
         w.Put(9, 3);
         for (int i = 0; i < 3; ++i) PutLengthSymbol(w, 3);  // three lengths of 1
       }},
      {"position count 15",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 15);
       }},
      {"position single symbol 14",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 0);
         w.Put(4, 14);
       }},
      {"position length 17",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 2);
         PutSmallLength(w, 1);
         PutSmallLength(w, 17);
       }},
      {"position incomplete",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 1);
         PutSmallLength(w, 1);
       }},
      {"position over-subscribed",
       [](BitWriter& w) {
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 5);
         for (int i = 0; i < 5; ++i) PutSmallLength(w, 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    w.Put(16, 100);
    c.head(w);
    w.Put(16, 0);
    ExpectError(Unpack(MakeMember("-lh5-", w.bytes, 100, Bytes(64, 0xFF))),
                core::ErrorCode::kBadTable);
  }
}

TEST(MemberReader, MalformedTableInALaterBlockComesAfterTheGoodPieces) {
  // Block 1 decodes 9000 bytes; block 2's length code is over-subscribed. The piecewise
  // reader gives the first piece before the failure; the whole decoding fails.
  Bytes data = RandomBytes(9000, 11);
  BitWriter w;
  PutBlock(w, Literals(data));
  w.Put(16, 10);
  w.Put(5, 3);
  for (int i = 0; i < 3; ++i) w.Put(3, 1);
  w.Put(2, 0);
  const Bytes member = MakeMember("-lh5-", w.bytes, 9010);
  ExpectError(Unpack(member), core::ErrorCode::kBadTable);
  ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, 9000)), data);

  MemberReader reader;
  core::Result<MemberStart> start = reader.Start(member, 0);
  ASSERT_TRUE(start.ok());
  EXPECT_FALSE(start->stored);
  EXPECT_EQ(start->original_size, 9010u);
  core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
  ASSERT_TRUE(piece.ok());
  ASSERT_EQ(piece->size(), 8192u);
  EXPECT_TRUE(std::equal(piece->begin(), piece->end(), data.begin()));
  piece = reader.NextPiece();
  ASSERT_FALSE(piece.ok());
  EXPECT_EQ(piece.error().code, core::ErrorCode::kBadTable);
  EXPECT_TRUE(reader.NextPiece()->empty()) << "nothing more after a failure";
}

TEST(MemberReader, PiecesOf8192BytesAndTheRest) {
  const Bytes data = RandomBytes(8192 * 2 + 5, 12);
  for (const char* method : {"-lh0-", "-lh5-"}) {
    SCOPED_TRACE(method);
    BitWriter w;
    PutBlock(w, Literals(data));
    const bool stored = method[3] == '0';
    const Bytes member =
        MakeMember(method, stored ? data : w.bytes, static_cast<uint32_t>(data.size()));
    MemberReader reader;
    core::Result<MemberStart> start = reader.Start(member, 0);
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(start->stored, stored);
    Bytes got;
    std::vector<size_t> sizes;
    for (;;) {
      core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
      ASSERT_TRUE(piece.ok());
      if (piece->empty()) break;
      sizes.push_back(piece->size());
      got.insert(got.end(), piece->begin(), piece->end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{8192, 8192, 5}));
    EXPECT_TRUE(got == data);
  }
}

TEST(MemberReader, StoredDataShortOfAPieceFailsAtThatPiece) {
  // 8192 stored bytes are there, the header declares 9000: the first piece comes, the
  // second fails.
  Bytes member = MakeMember("-lh0-", RandomBytes(8192, 13), 9000);
  MemberReader reader;
  ASSERT_TRUE(reader.Start(member, 0).ok());
  EXPECT_EQ(reader.NextPiece()->size(), 8192u);
  core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
  ASSERT_FALSE(piece.ok());
  EXPECT_EQ(piece.error().code, core::ErrorCode::kTruncated);
}

}  // namespace
}  // namespace bioslogo::lzh
