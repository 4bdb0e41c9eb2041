// SPDX-License-Identifier: GPL-3.0-or-later
// The member reader over memory on members it cannot simply unpack: stored members, unknown
// methods, header failures, the size limit, and malformed code tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lzh/lzh_decoder_test_support.h"
#include "lzh/member_reader.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using bioslogo::testing::ReadBytes;
using Bytes = std::vector<uint8_t>;

using Unpacked = core::Result<UnpackedMember>;
using namespace decoder_test;  // NOLINT(google-build-using-namespace)

// Feeds hand-made members to the member reader and checks either the unpacked bytes or the exact
// error code. Images come from MakeMember, which puts a header before given data and, where asked,
// foreign bytes behind it; compressed data is written bit by bit, so that a table can be wrong in
// one chosen place. Tests go from stored members through unknown methods, bad offsets and the size
// limit to malformed tables. Most use the one-call Unpack; the last also drives a MemberReader by
// hand, where Start comes first and NextPiece then gives the content in pieces.
void ExpectError(const Unpacked& u, core::ErrorCode code) {
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error().code, code) << core::ErrorName(u.error().code);
}

TEST(MemberReader, StoredMemberIsCopiedByteForByte) {
  Bytes data = RandomBytes(20000, 3);
  // The 64 bytes of 0xFF follow the member and must not turn up in the content.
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
  // The declared size decides, not the two bytes of data that are present.
  for (const char* method : {"-lh0-", "-lh4-", "-lh5-"}) {
    SCOPED_TRACE(method);
    ExpectDecodes(Unpack(MakeMember(method, Bytes{0x12, 0x34}, 0)), Bytes{});
  }
}

TEST(MemberReader, UnknownMethodGivesNoContentAndItsFourthByte) {
  // The expected byte is the method's character at index 3: '6' is 54 and '5' is 53. "-lh5x" shows
  // that the last character counts too, and 0xE9 must come back as 233, not as a negative value.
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
  // Byte 1 is the checksum itself; the bytes it covers stay intact.
  image[1] ^= 0x01;
  ExpectError(Unpack(image), core::ErrorCode::kHeaderChecksum);
}

TEST(MemberReader, OffsetsAndHeadersOutsideTheImageAreTruncated) {
  Bytes member = MakeMember("-lh0-", Bytes(16, 'z'), 16);
  // An offset equal to the image's size is already outside. 0xFFFFFFF0 lies so near the top of 32
  // bits that adding 16 would wrap to 0, so an end computed in 32 bits could seem to lie inside.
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
  // An archive's end and an unknown method both give no content; the two flags tell them apart.
  EXPECT_FALSE(u->unknown_method);
  EXPECT_TRUE(u->data.empty());
}

TEST(MemberReader, DeclaredSizeAboveTheLimitIsRefusedBeforeAnyBufferIsSized) {
  BitWriter w;
  // One literal and a match of 20 make 21 bytes. The limit is inclusive: 21 passes with a limit of
  // 21 and is refused with 20.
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
    // The error carries the declared size, not the limit.
    EXPECT_EQ(u.error().value, c.declared);
  }
}

// The length code that the character/length cases below use: symbols 0 to 3 of 2 bits.
void PutShortLengthCode(BitWriter& w) {
  // Four lengths of 2 bits fill the code exactly: 4 * 1/4 = 1.
  w.Put(5, 4);
  for (int i = 0; i < 3; ++i) w.Put(3, 2);
  // After the third length a 2-bit field tells how many zero lengths follow; 0 means that symbol 3
  // comes next.
  w.Put(2, 0);
  w.Put(3, 2);
}
// Symbol s of that code.
void PutLengthSymbol(BitWriter& w, unsigned s) {
  // With four codes of 2 bits in symbol order, the code of a symbol is its own number.
  w.Put(2, s);
}

// Each head breaks one rule of the three tables, which come in the order length code,
// character/length code, position code; tables before the broken one are valid. A count of 0 means
// that a single symbol follows in place of lengths. In the character/length table, symbol 1 is a
// run of 3 zeros plus a 4-bit number, symbol 2 a run of 20 plus a 9-bit number, and symbol 3 a
// length of 1.
TEST(MemberReader, MalformedTablesStopWithBadTable) {
  const struct {
    const char* what;
    std::function<void(BitWriter&)> head;  // what follows the 16-bit item count
  } cases[] = {
      {"length-code count 20", [](BitWriter& w) { w.Put(5, 20); }},
      {"length-code single symbol 19",
       [](BitWriter& w) {
         w.Put(5, 0);
         // The alphabet has 19 symbols, 0 to 18, so 19 is the first one outside.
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
         // The first three ones read as 7 and each further one adds 1: 7 + 13 = 20.
         w.Ones(16);
       }},
      {"length-code incomplete",
       [](BitWriter& w) {
         // Lengths 1 and 2 fill 1/2 + 1/4 and leave a quarter of the codes without a symbol.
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
         // Four lengths of 1 add up to 4 * 32768 = 131072, twice 65536. Kept in 16 bits, this sum
         // would be 0, the same as for a complete code.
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
         // The length code is the single symbol 0; the character/length code is then a single
         // symbol too, and 510 is one past its last, 509.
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
         // The first run of 500 still fits into 510; the second one reaches 518.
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
         // A valid single-symbol length code and a character code of just 'a' lead up to the
         // position table.
         w.Put(5, 0);
         w.Put(5, 0);
         w.Put(9, 0);
         w.Put(9, 'a');
         w.Put(4, 15);
       }},
      {"position single symbol 14",
       [](BitWriter& w) {
         // The position alphabet is 0 to 13, so 14 is the first symbol outside.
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
         // Five lengths of 2 need 5/4 of the code space.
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
    // An item count and a declared size above zero, so the reader has to read the tables.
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
  // 9000 + 10 bytes: the ten missing ones force the reader into the second block.
  const Bytes member = MakeMember("-lh5-", w.bytes, 9010);
  ExpectError(Unpack(member), core::ErrorCode::kBadTable);
  // The same bits with a size of 9000 decode in full, because the content is complete before the
  // bad table is needed.
  ExpectDecodes(Unpack(MakeMember("-lh5-", w.bytes, 9000)), data);

  MemberReader reader;
  core::Result<MemberStart> start = reader.Start(member, 0);
  ASSERT_TRUE(start.ok());
  EXPECT_FALSE(start->stored);
  EXPECT_EQ(start->original_size, 9010u);
  core::Result<std::span<const uint8_t>> piece = reader.NextPiece();
  ASSERT_TRUE(piece.ok());
  // A piece is one window of 8192 bytes.
  ASSERT_EQ(piece->size(), 8192u);
  EXPECT_TRUE(std::equal(piece->begin(), piece->end(), data.begin()));
  // The second piece would start with the 808 good bytes left from block 1, but the bad table
  // makes the call fail and they are not handed out.
  piece = reader.NextPiece();
  ASSERT_FALSE(piece.ok());
  EXPECT_EQ(piece.error().code, core::ErrorCode::kBadTable);
  EXPECT_TRUE(reader.NextPiece()->empty()) << "nothing more after a failure";
}

}  // namespace
}  // namespace bioslogo::lzh
