// SPDX-License-Identifier: GPL-3.0-or-later
// The -lh5- decoder over memory: reference members, streams made here bit by bit, members at an
// offset, packed data that ends early, and the pieces of the piecewise reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/lzh_decoder_test_support.h"
#include "lzh/member_reader.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using bioslogo::testing::ReadBytes;
using Bytes = std::vector<uint8_t>;

using Unpacked = core::Result<UnpackedMember>;
using namespace decoder_test;  // NOLINT(google-build-using-namespace)

// Whether the lengths make a complete code (the sum of 2^-length is 1).
bool IsComplete(const std::vector<uint8_t>& lengths) {
  uint32_t sum = 0;
  for (uint8_t l : lengths) {
    if (l != 0) sum += 1u << (16 - l);
  }
  return sum == 1u << 16;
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
