/*
 * Runs the logo insertion on real files in a scratch directory and checks the console text, the
 * outcome and the bytes left on disk. Insert plays one whole run: it writes the image and the
 * member file, walks the image, hands the walk's position and room to InsertLogoMember, then reads
 * the image back and cleans up. Its result carries everything the tests compare. The walk has to
 * come first, since the insertion takes its numbers and its working copy from it. Failure tests
 * change the scene between those two steps through a callback.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "app/options.h"
#include "app/temp_files.h"
#include "support/bios_image.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ImageBuilder;
using testing::MemberFile;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN at 5000:0000, 300 bytes

// What one run leaves behind. The two names are also inputs: the insertion takes them from here
// after the callback has run, so a test can redirect it by changing them.
struct Insertion {
  WalkResult walk;
  Captured console;
  // Stays empty when InsertLogoMember ends the run with an exit code instead of returning.
  std::optional<InsertionOutcome> outcome;
  // Read from bios.bin even when a test has pointed bios_name elsewhere.
  std::vector<uint8_t> image_after;
  std::string bios_name;
  std::string work_name;
};

std::string BiosName(const ScratchDir& dir) {
  return (dir / "bios.bin").string();
}

// The walk in insertion mode on `image` (as bios.bin in `dir`), then the insertion of
// `member` (as member.tmp). `before_insertion` may spoil the scene in between.
Insertion Insert(const ScratchDir& dir, const std::vector<uint8_t>& image,
                 const std::vector<uint8_t>& member,
                 const std::function<void(Insertion&)>& before_insertion = {}) {
  Insertion run;
  run.bios_name = BiosName(dir);
  run.work_name = (dir / "work.tmp").string();
  WriteBytes(run.bios_name, image);
  WriteBytes(dir / "member.tmp", member);
  RegisterTempFile(run.work_name);  // as MakeTempName leaves it
  FILE* f = std::fopen(run.bios_name.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  Captured walk = Capture([&] {
    // The walk and the insertion are captured separately, so the console text kept in the result
    // is that of the insertion alone.
    run.walk = WalkModules(f, WalkNames{run.bios_name, run.work_name, "bioslogo"});
  });
  std::fclose(f);
  // The walk must neither print nor exit on these images; otherwise the insertion would start from
  // a result that means nothing.
  EXPECT_EQ(walk.out, "");
  EXPECT_FALSE(walk.exit_code.has_value());

  // Runs after the walk and before the input is filled, so files removed here were still there for
  // the walk, and changed names reach the insertion.
  if (before_insertion) before_insertion(run);
  InsertionInput input;
  input.bios_name = run.bios_name;
  input.work_name = run.work_name;
  input.member_name = (dir / "member.tmp").string();
  input.program_path = "bioslogo";
  input.logo_pos = run.walk.logo_pos;
  input.room = run.walk.room;
  input.walk_resynced = run.walk.walk_resynced;
  run.console = Capture([&] { run.outcome = InsertLogoMember(input); });
  run.image_after = ReadBytes(dir / "bios.bin");
  // Comes after the image is read and before the tests list the directory, where they expect no
  // work.tmp.
  EndOfRunCleanup();
  return run;
}

// Where `after` differs from what an insertion of `member` at `pos` into a free run of
// `room` bytes must give; empty when it does not.
std::string InsertionMismatch(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                              uint32_t pos, uint32_t room, const std::vector<uint8_t>& member) {
  // Checked first, because the loop indexes `before` with positions of `after`.
  if (after.size() != before.size()) return "the image changed its length";
  for (size_t i = 0; i < after.size(); ++i) {
    // Bytes outside the free run must stay as they were. With pos 339, room 5000 and a 4999-byte
    // member, 339 to 5337 hold the member, 5338 is 0xFF and everything from 5339 on is unchanged.
    uint8_t want = before[i];
    if (i >= pos && i < pos + member.size()) {
      want = member[i - pos];
    } else if (i >= pos + member.size() && i < static_cast<size_t>(pos) + room) {
      want = 0xFF;
    }
    if (after[i] != want) {
      // Only the first difference is reported, which keeps a failure readable for images of
      // 100,000 bytes and more. The casts to int make the bytes print as numbers, not characters.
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
    // The zeros that follow sum to 0, not 1, so the walk moves on to 0x10000 and the logo position
    // becomes 0x10000 + 339.
    b.bytes = {0x20, 0x01};
    b.PadTo(0x10000, 0x00);
  }
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Fill(room, 0xFF);
  // A byte other than 0xFF ends the free run, so the walk measures exactly `room` bytes.
  b.Fill(16, 0x77);
  return b.bytes;
}

// The tag stands directly before the file name, without a space. `excess` is the hexadecimal text
// as printed, not a number to convert.
std::string NoSpace(const std::string& bios, char tag, const char* excess) {
  return std::string(1, tag) + bios + " has not enough space for adding LOGO (over " + excess +
         "h bytes)\nFailed!\n";
}

TEST(LogoInsertion, RoomAndSizeLimits) {
  struct Case {
    const char* name;
    uint32_t room;
    bool resync;
    size_t member;
    InsertionOutcome outcome;
    char tag;            // of the refusal message
    const char* excess;  // printed in it
  };
  using O = InsertionOutcome;
  // A member must be shorter than the room and, unless the walk resynchronised, shorter than
  // 84,736 bytes. The printed excess is the member's length minus the bound it broke, plus 60:
  // 5000 - 5000 + 60 is 3C, and 90000 - 1000 + 60 = 89060 is 15BE4. Two cases go beyond 0xFFFF to
  // show that the number is not cut to 16 bits.
  const std::vector<Case> cases = {
      {"one byte of room left", 5000, false, 4999, O::kInserted, 0, ""},
      {"member as long as the room", 5000, false, 5000, O::kNoRoom, 's', "3C"},
      {"84,735 bytes fit", 100000, false, 84735, O::kInserted, 0, ""},
      {"84,736 bytes are over the limit", 100000, false, 84736, O::kOverSizeLimit, '8', "3C"},
      {"no limit after resynchronisation", 100000, true, 84736, O::kInserted, 0, ""},
      {"resynchronisation and a member as long as the room", 90000, true, 90000, O::kNoRoom, 's',
       "3C"},
      {"room excess of 0x10000 or more", 1000, false, 1000 + 0xFFF0, O::kNoRoom, 's', "1002C"},
      {"size excess of 0x10000 or more", 200000, false, 84736 + 0xFFF0, O::kOverSizeLimit, '8',
       "1002C"},
      {"the room test comes first", 1000, false, 90000, O::kNoRoom, 's', "15BE4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<uint8_t> image = ImageWithRoom(c.room, c.resync);
    std::vector<uint8_t> member = MemberFile(c.member);
    Insertion run = Insert(dir, image, member);
    // The expected outcomes all rest on this room, so a wrong value ends the test at once.
    ASSERT_EQ(run.walk.room, c.room);
    EXPECT_FALSE(run.console.exit_code.has_value());
    EXPECT_EQ(run.outcome, c.outcome);
    if (c.outcome == O::kInserted) {
      EXPECT_EQ(run.console.out, "Successfully!\n");
      EXPECT_EQ(InsertionMismatch(image, run.image_after, run.walk.logo_pos, c.room, member), "");
    } else {
      EXPECT_EQ(run.console.out, NoSpace(run.bios_name, c.tag, c.excess));
      EXPECT_EQ(run.image_after, image);
    }
    // Inserted or refused, a run leaves no working copy behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "member.tmp"}));
  }
}

TEST(LogoInsertion, OneFreeByteMakesTheNewLogoTheLastMember) {
  ScratchDir dir;
  std::vector<uint8_t> member = MemberFile(4999);
  Insertion run = Insert(dir, ImageWithRoom(5000, false), member);
  ASSERT_EQ(run.outcome, InsertionOutcome::kInserted);
  // The member ends at 339 + 4999 = 5338, which holds the one free byte; the boot block starts
  // right behind it.
  EXPECT_EQ(run.image_after[kSystemRecord + 4999], 0xFF);
  EXPECT_EQ(run.image_after[kSystemRecord + 5000], 0x77);

  // A later walk finds it as the last member.
  FILE* f = std::fopen(run.bios_name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  WalkResult again;
  Capture([&] { again = WalkModules(f, WalkNames{run.bios_name, "", "bioslogo"}); });
  std::fclose(f);
  EXPECT_TRUE(again.logo_found);
  // That free byte is what marks the logo as last, which is why a member as long as the room is
  // refused.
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
    ScratchDir dir;
    ImageBuilder b;
    b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
    uint32_t old_pos = b.Logo(c.old_data);
    b.Fill(4000, 0xFF);
    b.Fill(16, 0x77);
    std::vector<uint8_t> member = MemberFile(c.new_member);
    Insertion run = Insert(dir, b.bytes, member);
    ASSERT_EQ(run.outcome, InsertionOutcome::kInserted);
    EXPECT_EQ(run.walk.logo_pos, old_pos);
    // 8 bytes of name, 27 of other header fields, the data and a one-byte trailer: 3036 for the
    // first case and 336 for the second.
    EXPECT_EQ(run.walk.old_logo_len, 8 + 27 + c.old_data + 1);
    // The old logo's bytes count as room. In the first case that is 3036 + 4000 = 7036, of which
    // 6536 must be 0xFF behind the 500-byte member.
    EXPECT_EQ(run.walk.room, run.walk.old_logo_len + 4000);
    EXPECT_EQ(InsertionMismatch(b.bytes, run.image_after, old_pos, run.walk.room, member), "");
  }
}

TEST(LogoInsertion, InsertingTwiceGivesTheSameImage) {
  // Separate directories, so the second run receives nothing from the first but the image bytes
  // passed to it.
  ScratchDir first;
  ScratchDir second;
  std::vector<uint8_t> image = ImageWithRoom(20000, false);
  std::vector<uint8_t> member = MemberFile(3000, 0x44);
  Insertion one = Insert(first, image, member);
  ASSERT_EQ(one.outcome, InsertionOutcome::kInserted);
  Insertion two = Insert(second, one.image_after, member);
  ASSERT_EQ(two.outcome, InsertionOutcome::kInserted);
  EXPECT_EQ(two.walk.logo_pos, one.walk.logo_pos);
  // The second walk sees the inserted member as the old logo, whole and of the same length. The
  // room is then 3000 + 17000, again 20000.
  EXPECT_EQ(two.walk.old_logo_len, member.size());
  EXPECT_EQ(two.image_after, one.image_after);
}

TEST(LogoInsertion, MemberFileThatCannotBeOpened) {
  ScratchDir dir;
  std::vector<uint8_t> image = ImageWithRoom(5000, false);
  std::string member_name;
  // Insert writes the member file itself, so it can only be removed in the callback.
  Insertion run = Insert(dir, image, MemberFile(100), [&](Insertion&) {
    std::filesystem::remove(dir / "member.tmp");
    member_name = (dir / "member.tmp").string();
  });
  // The usage text is captured from ShowUsage, so a change to its wording does not break this
  // test.
  Captured usage = Capture([] { ShowUsage("bioslogo", false); });
  EXPECT_FALSE(run.console.exit_code.has_value());
  // A missing member file is reported by an outcome and control returns to the caller, whereas a
  // missing working copy ends the run with code 1.
  EXPECT_EQ(run.outcome, InsertionOutcome::kMemberNotOpened);
  EXPECT_EQ(run.console.out, "Not open file " + member_name + "\n\n" + usage.out);
  EXPECT_EQ(run.image_after, image);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
}

TEST(LogoInsertion, WorkingCopyThatCannotBeReopenedEndsWithOne) {
  ScratchDir dir;
  std::vector<uint8_t> image = ImageWithRoom(5000, false);
  // Removed after the walk has finished, so the failure can only come from the insertion opening
  // it.
  Insertion run = Insert(dir, image, MemberFile(100),
                         [&](Insertion& r) { std::filesystem::remove(r.work_name); });
  Captured usage = Capture([] { ShowUsage("bioslogo", false); });
  EXPECT_EQ(run.console.exit_code, 1);
  EXPECT_EQ(run.console.out, "Not open file " + run.work_name + "\n\n" + usage.out);
  EXPECT_EQ(run.image_after, image);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "member.tmp"}));
}

TEST(LogoInsertion, ImageThatCannotBeReplacedStaysAsItWas) {
  ScratchDir dir;
  std::vector<uint8_t> image = ImageWithRoom(5000, false);
  std::filesystem::create_directory(dir / "image.dir");
  // The file inside lets the test show that the directory's content is untouched.
  WriteBytes(dir / "image.dir" / "keep", {1, 2, 3});
  std::string target = (dir / "image.dir").string();
  Insertion run = Insert(dir, image, MemberFile(100), [&](Insertion& r) {
    // A name that rename cannot put a file on.
    r.bios_name = target;
  });
  EXPECT_EQ(run.console.exit_code, 1);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(run.console.out.rfind("Could not replace " + target, 0), 0u) << run.console.out;
  // Success must not be announced before the image has really been replaced.
  EXPECT_EQ(run.console.out.find("Successfully!"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "image.dir" / "keep"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "image.dir", "member.tmp"}));
}

}  // namespace
}  // namespace bioslogo
