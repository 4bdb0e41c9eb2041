// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a member file into the working copy, in memory: the room and size tests, and the
// bytes of the new image.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "core/format.h"
#include "support/bios_image.h"

namespace bioslogo {
namespace {

using core::ErrorCode;
using testing::ImageBuilder;
using testing::MemberFile;

constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN at 5000:0000, 300 bytes

struct Insertion {
  bios::WorkingCopy copy;
  core::Status placed;
};

// The working copy of `image`, then the member placed into it.
Insertion Insert(const std::vector<uint8_t>& image, const std::vector<uint8_t>& member) {
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image);
  EXPECT_TRUE(copy.ok());
  Insertion run{copy.ok() ? std::move(copy).value() : bios::WorkingCopy{}, {}};
  run.placed = bios::PlaceLogoMember(run.copy, member);
  return run;
}

// Where `after` differs from what an insertion of `member` at `pos` into a free run of
// `room` bytes must give; empty when it does not.
std::string InsertionMismatch(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                              uint32_t pos, uint32_t room, const std::vector<uint8_t>& member) {
  if (after.size() != before.size()) return "the image changed its length";
  for (size_t i = 0; i < after.size(); ++i) {
    uint8_t want = before[i];
    if (i >= pos && i < pos + member.size()) {
      want = member[i - pos];
    } else if (i >= pos + member.size() && i < static_cast<size_t>(pos) + room) {
      want = 0xFF;
    }
    if (after[i] != want) {
      std::ostringstream s;
      s << "byte " << i << " is " << int{after[i]} << ", not " << int{want};
      return s.str();
    }
  }
  return "";
}

// The system member, then `room` bytes 0xFF and a boot block; with `resync`, the chain starts
// at 0x10000 behind a header that does not check out.
std::vector<uint8_t> ImageWithRoom(uint32_t room, bool resync) {
  ImageBuilder b;
  if (resync) {
    b.bytes = {0x20, 0x01};
    b.PadTo(0x10000, 0x00);
  }
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Fill(room, 0xFF);
  b.Fill(16, 0x77);
  return b.bytes;
}

TEST(LogoInsertion, RoomAndSizeLimits) {
  struct Case {
    const char* name;
    uint32_t room;
    bool resync;
    size_t member;
    ErrorCode error;  // kNone: inserted
    uint64_t value;   // of the error: the room or the limit
  };
  using E = ErrorCode;
  const uint64_t limit = core::kLogoMemberLimit;
  const std::vector<Case> cases = {
      {"one byte of room left", 5000, false, 4999, E::kNone, 0},
      {"member as long as the room", 5000, false, 5000, E::kNoRoom, 5000},
      {"84,735 bytes fit", 100000, false, 84735, E::kNone, 0},
      {"84,736 bytes are over the limit", 100000, false, 84736, E::kOverSizeLimit, limit},
      {"no limit after resynchronisation", 100000, true, 84736, E::kNone, 0},
      {"resynchronisation and a member as long as the room", 90000, true, 90000, E::kNoRoom, 90000},
      {"the room test comes first", 1000, false, 90000, E::kNoRoom, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = ImageWithRoom(c.room, c.resync);
    std::vector<uint8_t> member = MemberFile(c.member);
    Insertion run = Insert(image, member);
    ASSERT_EQ(run.copy.room, c.room);
    EXPECT_EQ(run.copy.resynced, c.resync);
    core::Status fits = bios::CheckMemberFits(run.copy, member.size());
    EXPECT_EQ(fits.error().code, c.error);
    EXPECT_EQ(run.placed.error().code, c.error);
    if (c.error == E::kNone) {
      EXPECT_EQ(InsertionMismatch(image, run.copy.bytes, run.copy.logo_pos, c.room, member), "");
    } else {
      EXPECT_EQ(run.placed.error().size, c.member);
      EXPECT_EQ(run.placed.error().value, c.value);
      EXPECT_EQ(run.copy.bytes, image) << "a refused member leaves the copy as it was";
    }
  }
}

TEST(LogoInsertion, OneFreeByteMakesTheNewLogoTheLastMember) {
  std::vector<uint8_t> member = MemberFile(4999);
  Insertion run = Insert(ImageWithRoom(5000, false), member);
  ASSERT_TRUE(run.placed.ok());
  EXPECT_EQ(run.copy.bytes[kSystemRecord + 4999], 0xFF);
  EXPECT_EQ(run.copy.bytes[kSystemRecord + 5000], 0x77);

  // A later walk finds it as the last member.
  bios::WalkResult again = bios::Walk(run.copy.bytes, bios::WalkMode::kInsertion);
  EXPECT_TRUE(again.Clean());
  EXPECT_TRUE(again.logo_found);
  EXPECT_FALSE(again.logo_not_last);
  EXPECT_EQ(again.logo_pos, kSystemRecord);
}

TEST(LogoInsertion, OldLogoLongerOrShorterThanTheNewMember) {
  struct Case {
    const char* name;
    size_t old_data;
    size_t new_member;
  };
  const std::vector<Case> cases = {
      {"old logo longer: its tail becomes free space", 3000, 500},
      {"old logo shorter: the new member runs on into the free space", 300, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b;
    b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
    uint32_t old_pos = b.Logo(c.old_data);
    b.Fill(4000, 0xFF);
    b.Fill(16, 0x77);
    std::vector<uint8_t> member = MemberFile(c.new_member);
    Insertion run = Insert(b.bytes, member);
    ASSERT_TRUE(run.placed.ok());
    EXPECT_EQ(run.copy.logo_pos, old_pos);
    EXPECT_EQ(run.copy.old_logo_len, 8 + 27 + c.old_data + 1);
    EXPECT_EQ(run.copy.room, run.copy.old_logo_len + 4000);
    EXPECT_EQ(InsertionMismatch(b.bytes, run.copy.bytes, old_pos, run.copy.room, member), "");
  }
}

TEST(LogoInsertion, InsertingTwiceGivesTheSameImage) {
  std::vector<uint8_t> image = ImageWithRoom(20000, false);
  std::vector<uint8_t> member = MemberFile(3000, 0x44);
  Insertion one = Insert(image, member);
  ASSERT_TRUE(one.placed.ok());
  Insertion two = Insert(one.copy.bytes, member);
  ASSERT_TRUE(two.placed.ok());
  EXPECT_EQ(two.copy.logo_pos, one.copy.logo_pos);
  EXPECT_EQ(two.copy.old_logo_len, member.size());
  EXPECT_EQ(two.copy.bytes, one.copy.bytes);
}

TEST(LogoInsertion, ByteSumOfEveryByte) {
  // 0x00..0xFF sum to 0x7F80, so each full cycle adds 0x80; each 0xFF byte takes one away.
  struct Case {
    const char* name;
    size_t skip;  // bytes left out at the start, so that the sum starts off a word
    size_t length;
    bool cycle;  // the bytes run 0x00, 0x01, ... 0xFF, 0x00 ...; else all 0xFF
    uint8_t sum;
  };
  const std::vector<Case> cases = {
      {"nothing", 0, 0, false, 0x00},
      {"one byte", 0, 1, false, 0xFF},
      {"seven bytes", 0, 7, false, 0xF9},
      {"one word", 0, 8, false, 0xF8},
      {"one word and a byte", 0, 9, false, 0xF7},
      {"1,025 bytes", 0, 1025, false, 0xFF},
      {"65,539 bytes, off the word", 3, 65539, false, 0xFD},
      {"two cycles", 0, 512, true, 0x00},
      {"one cycle and 0x00..0x0A", 0, 267, true, 0xB7},
      {"0x05..0xFF, then 999 cycles", 5, 256000 - 5, true, 0xF6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.skip + c.length, 0xFF);
    if (c.cycle) {
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(bios::ByteSum8(std::span<const uint8_t>(bytes).subspan(c.skip)), c.sum);
  }
}

TEST(LogoInsertion, RoomMeasuredAsTheWorkingCopyHasIt) {
  struct Case {
    const char* name;
    size_t old_logo;  // data bytes of an old logo member; 0: none
    uint32_t free;    // 0xFF bytes behind the chain
    bool boot_block;  // 16 bytes 0x77 at the end; else the free run reaches the end
    uint32_t room;
  };
  const std::vector<Case> cases = {
      {"one free byte", 0, 1, true, 1},
      {"seven free bytes", 0, 7, true, 7},
      {"eight free bytes", 0, 8, true, 8},
      {"4,099 free bytes", 0, 4099, true, 4099},
      {"free bytes up to the end", 0, 4101, false, 4101},
      {"an old logo and 13 free bytes", 300, 13, true, 8 + 27 + 300 + 1 + 13},
      {"an old logo up to the last byte but one", 300, 1, false, 8 + 27 + 300 + 1 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b;
    b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
    if (c.old_logo > 0) b.Logo(c.old_logo);
    b.Fill(c.free, 0xFF);
    if (c.boot_block) b.Fill(16, 0x77);
    core::Result<bios::InsertionRoom> room = bios::MeasureInsertionRoom(b.bytes);
    ASSERT_TRUE(room.ok());
    EXPECT_EQ(room->logo_pos, kSystemRecord);
    EXPECT_EQ(room->room, c.room);
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(b.bytes);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy->room, c.room);
    EXPECT_EQ(copy->old_logo_len, room->old_logo_len);
  }
}

}  // namespace
}  // namespace bioslogo
