// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS image file as the runs read and change it (bioslogo/bios_file): the working copy on
// disk, the image read in, and the member put into it and the image replaced, with the messages
// and ends of the run on each way.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bioslogo/bios_file.h"
#include "bioslogo/options.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "bioslogo/runs/bios_file_test_support.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "lzh/member_writer.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::Captured;
using testing::MemberFile;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
using namespace bios_file_test;  // NOLINT(google-build-using-namespace)

// Takes the usage text from ShowUsage itself, so the expected messages that end with it follow any
// change of its wording.
std::string Usage() {
  return Capture([] { ShowUsage("bioslogo", false); }).out;
}

// What one MakeWorkingCopy call leaves behind. An empty copy can mean that the function gave
// nothing back or that the run ended; console.exit_code tells the two apart. The work bytes are
// filled in only if the file exists.
struct Opened {
  Captured console;
  std::optional<bios::WorkingCopy> copy;
  bool work_exists = false;
  std::vector<uint8_t> work;
};

// MakeWorkingCopy on `image` (bios.bin in `dir`) with the working copy `work_name`,
// registered as MakeTempName leaves it. The image file is checked to be unchanged.
Opened OpenForChange(const ScratchDir& dir, const std::vector<uint8_t>& image,
                     const std::string& work_name) {
  WriteBytes(dir / "bios.bin", image);
  // Comes before the call because the function is handed a name that is already registered;
  // EndOfRunCleanup relies on that registration to remove the file later.
  OrEndRun(RegisterTempFile(work_name));
  Opened o;
  files::FilePtr f(std::fopen((dir / "bios.bin").c_str(), "rb"));
  EXPECT_TRUE(f != nullptr);
  // The assignment happens inside the capture, so a run that ends there leaves o.copy empty
  // instead of stopping the test.
  o.console = Capture([&] {
    o.copy =
        OrEndRun(app::MakeWorkingCopy(f.get(), app::ChangeNames{kBios, work_name, "bioslogo"}));
  });
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), image) << "the image must never change";
  o.work_exists = fs::exists(work_name);
  if (o.work_exists) o.work = ReadBytes(work_name);
  return o;
}

TEST(MakeWorkingCopy, WritesTheWipedCopy) {
  ScratchDir dir;
  const std::vector<uint8_t> image = ImageWithLogo(500);
  const std::string work = (dir / "work.tmp").string();
  Opened o = OpenForChange(dir, image, work);
  EXPECT_EQ(o.console.out, "");
  EXPECT_FALSE(o.console.exit_code.has_value());
  ASSERT_TRUE(o.copy.has_value());
  EXPECT_EQ(o.copy->logo_pos, kSystemRecord);
  // The old record takes 8 + 27 + 500 + 1 = 536 bytes. With the 2000 bytes of 0xFF behind it the
  // room is 2536, and the closing 0x77 bytes are not counted.
  EXPECT_EQ(o.copy->old_logo_len, 8 + 27 + 500 + 1u);
  EXPECT_EQ(o.copy->room, o.copy->old_logo_len + 2000);
  ASSERT_TRUE(o.work_exists);
  EXPECT_EQ(o.work, o.copy->bytes);
  std::vector<uint8_t> wiped = image;
  // Lays out the expected copy independently: bytes 339 to 874 become 0xFF and everything around
  // them stays as in the image.
  std::fill_n(wiped.begin() + kSystemRecord, o.copy->old_logo_len, 0xFF);
  EXPECT_EQ(o.work, wiped);
  EXPECT_TRUE(files::IsTempFileRegistered(work));
  EndOfRunCleanup();
}

// In each case the copy on disk exists, equal to the image and not wiped, although the caller gets
// no copy. Only the misplaced logo ends the run; the other two findings print a message and let it
// go on.
TEST(MakeWorkingCopy, FindingsArePrintedAfterTheCopyIsWritten) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::string out;
    std::optional<int> exit_code;
  };
  const std::vector<Case> cases = {
      {"header finding: nothing comes back", testing::WithBadAttribute(ImageWithRoom(100), 0),
       std::string("position 19 not be 20h, file ") + kBios + " error!\n", std::nullopt},
      {"empty image", {}, std::string("Checksum error,file ") + kBios + " error!\n", std::nullopt},
      {"logo not last: the run ends with 1", ImageWithLogo(500, false),
       "Bios Error:The placement of Logo is not at the last!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string work = (dir / "work.tmp").string();
    Opened o = OpenForChange(dir, c.image, work);
    EXPECT_EQ(o.console.out, c.out);
    EXPECT_EQ(o.console.exit_code, c.exit_code);
    EXPECT_FALSE(o.copy.has_value());
    // The copy as today's walk leaves it: the image, unchanged, left to the end of the run.
    ASSERT_TRUE(o.work_exists);
    EXPECT_EQ(o.work, c.image);
    EXPECT_TRUE(files::IsTempFileRegistered(work));
    EndOfRunCleanup();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

TEST(MakeWorkingCopy, WorkingCopyThatCannotBeCreated) {
  ScratchDir dir;
  // The parent directory is missing, so creating the file must fail. The run then ends with 1 and
  // prints the usage after the message.
  const std::string work = (dir / "no-such-dir" / "work.tmp").string();
  Opened o = OpenForChange(dir, ImageWithRoom(100), work);
  EXPECT_EQ(o.console.exit_code, 1);
  EXPECT_EQ(o.console.out, "Not open file " + work + "\n\n" + Usage());
  // The name was registered before the open failed, so the cleanup is due here as well.
  EndOfRunCleanup();
}

// A stream whose every read fails.
ssize_t FailingRead(void*, char*, size_t) {
  // The C library passes -1 on as a read error and leaves errno to the caller; EIO is where
  // "Input/output error" in the expected message comes from.
  errno = EIO;
  return -1;
}
// Reports position 0 for every seek, so a length measured by seeking to the end comes out as 0.
int NoSeekNeeded(void*, off64_t* offset, int) {
  *offset = 0;
  return 0;
}

TEST(LoadBiosImage, AReadThatFailsEndsTheRun) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "read mode");
    FILE* f = fopencookie(nullptr, "rb", {FailingRead, nullptr, NoSeekNeeded, nullptr});
    ASSERT_NE(f, nullptr);
    Captured c = Capture([&] { OrEndRun(app::ReadBiosImage(f, kBios, whole)); });
    // The stream stays with the test: it is closed here after both ways, also when the run ended
    // inside the capture.
    std::fclose(f);
    // In read mode the length the stream gave (0) leaves nothing to read.
    if (whole) {
      EXPECT_EQ(c.exit_code, 1);
      EXPECT_EQ(c.out, std::string("Could not read ") + kBios + ": Input/output error\n");
    } else {
      EXPECT_FALSE(c.exit_code.has_value());
      EXPECT_EQ(c.out, "");
    }
  }
}

// The outcome stays empty when the run ends during the insertion. The two names are filled in
// before the hook runs, and the hook may change them to send the insertion to another path.
struct Insertion {
  Captured console;
  std::optional<app::InsertionOutcome> outcome;
  std::vector<uint8_t> image_after;
  std::string bios_name;
  std::string work_name;
};

// MakeWorkingCopy, then InsertLogoMember with `member` (as member.tmp in `dir`).
// `before_insertion` may spoil the scene in between.
Insertion Insert(const ScratchDir& dir, const std::vector<uint8_t>& image,
                 const std::vector<uint8_t>& member,
                 const std::function<void(Insertion&)>& before_insertion = {},
                 const std::vector<uint8_t>* logo_data = nullptr) {
  Insertion run;
  run.bios_name = (dir / "bios.bin").string();
  run.work_name = (dir / "work.tmp").string();
  WriteBytes(dir / "member.tmp", member);
  Opened o = OpenForChange(dir, image, run.work_name);
  // Any message or missing copy at this point means that the scene is wrong, not the insertion;
  // the optional is dereferenced further down.
  EXPECT_EQ(o.console.out, "");
  EXPECT_TRUE(o.copy.has_value());
  // Must come before the input is built, since the input takes the names from run and would miss a
  // change made later.
  if (before_insertion) before_insertion(run);
  app::InsertionInput input{
      {run.bios_name, run.work_name, "bioslogo"}, (dir / "member.tmp").string(), logo_data};
  run.console = Capture([&] { run.outcome = OrEndRun(app::InsertLogoMember(input, *o.copy)); });
  // Reads bios.bin itself and not run.bios_name, so the result still describes the image when a
  // hook has changed the name.
  run.image_after = ReadBytes(dir / "bios.bin");
  // Removes the registered working copy before the callers list the directory; a leftover in their
  // listing is then a real one.
  EndOfRunCleanup();
  return run;
}

TEST(InsertLogoMember, OutcomesAndMessages) {
  struct Case {
    const char* name;
    uint32_t room;
    size_t member;
    app::InsertionOutcome outcome;
    std::string out;  // "@" stands for the image's name
  };
  using O = app::InsertionOutcome;
  // The room must be larger than the member: 4999 bytes fit into 5000, while 5000 do not. In the
  // last case 100000 bytes of room are plenty for 84736, so only the size limit can refuse it. The
  // two refusals differ in their first character, s or 8.
  const std::vector<Case> cases = {
      {"one byte of room left", 5000, 4999, O::kInserted, "Successfully!\n"},
      {"member as long as the room", 5000, 5000, O::kNoRoom,
       "s@ has not enough space for adding LOGO (over 3Ch bytes)\nFailed!\n"},
      {"over the size limit", 100000, 84736, O::kOverSizeLimit,
       "8@ has not enough space for adding LOGO (over 3Ch bytes)\nFailed!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<uint8_t> image = ImageWithRoom(c.room);
    const std::vector<uint8_t> member = MemberFile(c.member);
    Insertion run = Insert(dir, image, member);
    std::string out = c.out;
    // Only the refusals name the image, so a text without the mark is left as it is.
    if (size_t at = out.find('@'); at != std::string::npos) out.replace(at, 1, run.bios_name);
    EXPECT_FALSE(run.console.exit_code.has_value());
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.console.out, out);
    if (c.outcome == O::kInserted) {
      std::vector<uint8_t> expected = image;
      // With 4999 bytes the member fills 339 to 5337. The byte at 5338 remains 0xFF, and the
      // balance byte is the one at 339 + 4999 - 1 = 5337.
      std::copy(member.begin(), member.end(), expected.begin() + kSystemRecord);
      // The member's trailer, its last byte, keeps the image's sum.
      EXPECT_EQ(run.image_after,
                testing::SumKept(expected, image, kSystemRecord + member.size() - 1));
    } else {
      EXPECT_EQ(run.image_after, image);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "member.tmp"}));
  }
}

// A scene spoiled between the working copy and the insertion: the image stays as it was.
TEST(InsertLogoMember, SpoiledScenesLeaveTheImageAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&, Insertion&)> spoil;
    // Empty when the run goes on; the insertion then has to return kMemberNotOpened.
    std::optional<int> exit_code;
    // The console's text, or (with `prefix`) its beginning; "@" stands for `named`.
    std::string out;
    // Set where only the start of the message is fixed, so the text after the name is not
    // compared.
    bool prefix;
    // Called after the insertion, because the path depends on the scratch directory and on the
    // names in the run.
    std::function<std::string(const ScratchDir&, const Insertion&)> named;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"member file that cannot be opened",
       [](const ScratchDir& dir, Insertion&) { fs::remove(dir / "member.tmp"); },
       std::nullopt,
       "Not open file @\n\n" + Usage(),
       false,
       [](const ScratchDir& dir, const Insertion&) { return (dir / "member.tmp").string(); },
       {"bios.bin"}},
      {"working copy that cannot be reopened",
       [](const ScratchDir&, Insertion& r) { fs::remove(r.work_name); },
       1,
       "Not open file @\n\n" + Usage(),
       false,
       [](const ScratchDir&, const Insertion& r) { return r.work_name; },
       {"bios.bin", "member.tmp"}},
      {"image that cannot be replaced",
       [](const ScratchDir& dir, Insertion& r) {
         // A name that rename cannot put a file on.
         fs::create_directory(dir / "image.dir");
         // Gives the directory some content, which is checked at the end to show that the failed
         // replacement did not touch it.
         WriteBytes(dir / "image.dir" / "keep", {1, 2, 3});
         r.bios_name = (dir / "image.dir").string();
       },
       1,
       "Could not replace @",
       true,
       [](const ScratchDir& dir, const Insertion&) { return (dir / "image.dir").string(); },
       {"bios.bin", "image.dir", "member.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<uint8_t> image = ImageWithRoom(5000);
    Insertion run = Insert(dir, image, MemberFile(100), [&](Insertion& r) { c.spoil(dir, r); });
    EXPECT_EQ(run.console.exit_code, c.exit_code);
    if (!c.exit_code) {
      EXPECT_EQ(run.outcome, app::InsertionOutcome::kMemberNotOpened);
    }
    std::string out = c.out;
    // Each case must contain the mark: without it find gives npos and replace throws. The first
    // one is taken, which stands before the appended usage text.
    out.replace(out.find('@'), 1, c.named(dir, run));
    if (c.prefix) {
      EXPECT_EQ(run.console.out.rfind(out, 0), 0u) << run.console.out;
    } else {
      EXPECT_EQ(run.console.out, out);
    }
    // The success message must not appear even where only the beginning of the output was
    // compared.
    EXPECT_EQ(run.console.out.find("Successfully!"), std::string::npos);
    EXPECT_EQ(run.image_after, image);
    EXPECT_EQ(dir.Entries(), c.entries);
    if (fs::exists(dir / "image.dir")) {
      EXPECT_EQ(ReadBytes(dir / "image.dir" / "keep"), (std::vector<uint8_t>{1, 2, 3}));
    }
  }
}

// The new image is read back and its logo decoded before it replaces the old one; a
// difference (forced through the test hook, the codec itself is sound) keeps the image.
TEST(InsertLogoMember, ANewImageMustGiveBackTheLogoData) {
  std::vector<uint8_t> logo(6000);
  // Gives data that varies and can be recomputed: byte 100 is 700 ^ 3 cut to 8 bits, 0xBF. The
  // hook that flips its lowest bit makes it 0xBE, a difference of one bit in 6000 bytes.
  for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  core::Result<lzh::PackedMember> member = lzh::PackMember(logo, "LOGO.BMP");
  ASSERT_TRUE(member);
  struct Case {
    const char* name;
    engine::DecodedLogoHook hook;
    bool inserted;
    // Changes the image bytes as read back, while hook changes the decoded logo, so the two
    // comparisons can fail separately. Here the last byte goes from 0x77 to 0xFE, which moves the
    // sum by 0x87.
    app::ReadBackHook read_back = nullptr;
  };
  const Case cases[] = {
      {"the logo comes back", nullptr, true},
      {"one byte differs", [](std::vector<uint8_t>& d) { d[100] ^= 1; }, false},
      {"the data is shorter", [](std::vector<uint8_t>& d) { d.pop_back(); }, false},
      // The chain and the logo are as they were; only the image's 8-bit sum is not.
      {"a free byte differs", nullptr, false,
       [](std::vector<uint8_t>& bytes) { bytes.back() = 0xFE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<uint8_t> image = ImageWithRoom(20000);
    app::SetDecodedLogoHookForTesting(c.hook);
    app::SetReadBackHookForTesting(c.read_back);
    // The only call that passes the logo data along with the packed member, giving the insertion
    // something to compare the decoded logo with.
    Insertion run = Insert(dir, image, member->bytes, {}, &logo);
    // The hooks outlive the call, so both are taken out again before the next case or test can run
    // with them.
    app::SetDecodedLogoHookForTesting(nullptr);
    app::SetReadBackHookForTesting(nullptr);
    if (c.inserted) {
      EXPECT_EQ(run.console.out, "Successfully!\n");
      EXPECT_FALSE(run.console.exit_code.has_value());
      EXPECT_NE(run.image_after, image);
    } else {
      // A failed check ends the run with 1 and names the image, whose bytes must be the old ones.
      EXPECT_EQ(run.console.out, "Internal check failed: " + run.bios_name + " is unchanged.\n");
      EXPECT_EQ(run.console.exit_code, 1);
      EXPECT_EQ(run.image_after, image);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "member.tmp"}));
  }
}

}  // namespace
}  // namespace bioslogo
