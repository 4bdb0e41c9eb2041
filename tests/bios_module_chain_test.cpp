/*
 * Runs the module-chain walk and the logo extraction over images assembled in memory and checks
 * console text, result fields, visited offsets and the files left on disk. Apart from the
 * stream-counting test, images go into a scratch directory; the code under test runs inside
 * Capture, so an exit is recorded as a value the test can compare. One table of read-mode cases
 * serves two tests: its header-error rows are run again in insertion mode to show that both modes
 * report alike. A walk in insertion mode leaves its working copy behind, so a test must read the
 * copy first and then delete it before checking the directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "app/console.h"
#include "app/options.h"
#include "app/temp_files.h"
#include "support/bios_image.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ImageBuilder;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Passed to the walk as the name to print. The file on disk is bios.bin, opened by the tests
// themselves, so the expected messages show that the given name is printed.
constexpr const char* kBios = "BIOS.BIN";
// At this segment the load offset decides the trailer length: 2 bytes with offset 0, 1 byte with
// another offset.
constexpr uint16_t kSystemSegment = 0x5000;

// What one walk left behind, gathered before any cleanup. The result is filled in place, so its
// fields can still be checked when the walk ended the run with an exit code.
struct WalkRun {
  Captured console;
  WalkResult result;
  std::vector<uint32_t> members;  // offsets the visitor saw
  // Stays false, and `work` stays empty, in read mode or when the copy is absent after the walk.
  bool work_exists = false;
  std::vector<uint8_t> work;
  std::string work_name;
};

// Walks `image` (written into `dir`) in read or insertion mode; the working copy lies in
// `dir`. The image file is checked to be unchanged afterwards.
WalkRun RunWalk(const ScratchDir& dir, const std::vector<uint8_t>& image, bool insertion) {
  WriteBytes(dir / "bios.bin", image);
  WalkRun run;
  // The empty name is what selects read mode; there is no separate mode argument.
  run.work_name = insertion ? (dir / "work.tmp").string() : std::string();
  WalkNames names{kBios, run.work_name, "bioslogo"};
  FILE* f = std::fopen((dir / "bios.bin").c_str(), "rb");
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_NE(f, nullptr);
  run.console = Capture([&] {
    // Writing into run.result rather than returning a value keeps logo_pos and the flags available
    // when the walk exits early, as it does for a logo that is not last.
    WalkModulesInto(f, names, run.result,
                    [&](const WalkMember& m) { run.members.push_back(m.offset); });
  });
  std::fclose(f);
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), image) << "the image must never change";
  if (insertion) {
    // Read the copy now: callers delete it through EndOfRunCleanup or RemoveTempFile, after which
    // its content is gone.
    run.work_exists = std::filesystem::exists(run.work_name);
    if (run.work_exists) run.work = ReadBytes(run.work_name);
  }
  return run;
}

// This and the following helpers give the complete expected text, which is compared exactly,
// newline included. When a header has several faults, the expected texts are joined in the order
// size, attribute, level.
std::string ChecksumMessage() {
  return std::string("Checksum error,file ") + kBios + " error!\n";
}
std::string NoLogoMessage() {
  return std::string("The ") + kBios + " bios has no added logo!\n";
}
std::string SizeZeroMessage() {
  return std::string("Headersize=0,file ") + kBios + " error!\n";
}
// The positions in this message and the next are byte offsets from the start of the member's
// header, so a test provokes them by patching bytes 19 and 20.
std::string AttributeMessage() {
  return std::string("position 19 not be 20h, file ") + kBios + " error!\n";
}
std::string LevelMessage() {
  return std::string("position 20 not be 1, file ") + kBios + " error!\n";
}

// A header whose checksum does not match: size 0x20, checksum 1, a body of zeros.
void BadHeader(ImageBuilder& b) {
  b.bytes.push_back(0x20);
  b.bytes.push_back(0x01);
  // The size byte leaves out itself and the checksum byte, so a size of 0x20 makes a header of 34
  // bytes in all.
  b.Fill(0x20, 0x00);
}

// The usual front of an image: the system member at 5000:0000 with its two-byte trailer.
uint32_t System(ImageBuilder& b, size_t data = 300) {
  // The offset constants below hold for the default of 300 data bytes; a caller passing another
  // size cannot use kSystemRecord.
  return b.Member("SYSTEM.BIN", kSystemSegment, 0x0000, data, 2);
}

// One image and everything a read-mode walk must report for it. The image is a function, so each
// test builds its own fresh copy.
struct ReadCase {
  const char* name;
  std::function<ImageBuilder()> image;
  // The whole console output; empty means that the walk must print nothing.
  std::string out;
  bool header_error;
  bool no_logo;
  // Independent of header_error: a walk may resynchronise and still end in an error, as with the
  // image of 0xFF only.
  bool resynced;
  uint32_t logo_pos;  // checked unless header_error
  // Visited offsets in order. A logo is included, but a header that fails its checks is not, nor
  // is the free space that ends the chain.
  std::vector<uint32_t> members;
};

// Offsets of members in the images below, from their record lengths: the header is the
// name's length + 27 bytes, the trailer 1 byte (2 behind 5000:0000).
constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN, 300 bytes
// With a system record of 339 bytes and this one of 155, whatever follows both starts at 339 + 155
// = 494.
constexpr uint32_t kExtRecord = 7 + 27 + 120 + 1;      // EXT.ROM, 120 bytes
constexpr uint32_t kLogoRecord = 8 + 27 + 500 + 1;     // LOGO.BMP, 500 bytes

// Puts the part under test at offset 494, directly behind two good members, so rows can name that
// place as kSystemRecord + kExtRecord.
ImageBuilder SystemExtThen(const std::function<void(ImageBuilder&)>& rest) {
  ImageBuilder b;
  System(b);
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);
  rest(b);
  return b;
}

const std::vector<ReadCase>& ReadCases() {
  // Built on the first call and kept, so both tests use the same rows. The three booleans in a row
  // are header_error, no_logo and resynced, in that order.
  static const std::vector<ReadCase> cases = {
      {"chain ending in free space",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Fill(64, 0xFF);
           b.Fill(8, 0x00);
         });
       },
       NoLogoMessage(),
       false,
       true,
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord}},
      {"logo as the last member",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(64, 0xFF);
         });
       },
       "",
       false,
       false,
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord, kSystemRecord + kExtRecord}},
      {"logo followed by another member",
       [] {
         // Read mode stops at the logo, so LATE.ROM is not visited. The same layout ends the run
         // in insertion mode, see LogoNotLastEndsTheRun.
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Member("LATE.ROM", 0xE800, 0x0000, 50);
           b.Fill(64, 0xFF);
         });
       },
       "",
       false,
       false,
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord, kSystemRecord + kExtRecord}},
      {"logo whose record reaches the end of the file",
       [] {
         // No byte follows the logo. Read mode accepts this because it need not look behind the
         // logo, whereas an ordinary member ending at the end of the file is an error, as a later
         // row shows.
         ImageBuilder b;
         System(b);
         b.Logo(500);
         return b;
       },
       "",
       false,
       false,
       false,
       kSystemRecord,
       {0, kSystemRecord}},
      {"two-byte trailer behind 5000:0000",
       [] {
         ImageBuilder b;
         // A walk assuming a one-byte trailer would look for EXT.ROM at 338 instead of 339 and
         // miss its header.
         b.Member("SYSTEM.BIN", kSystemSegment, 0x0000, 300, 2);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         b.Fill(16, 0xFF);
         return b;
       },
       NoLogoMessage(),
       false,
       true,
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord}},
      {"one-byte trailer behind 5000 with another offset",
       [] {
         ImageBuilder b;
         // Offset 1 instead of 0 shortens the record to 338 bytes, so EXT.ROM starts there and the
         // chain ends at 338 + 155 = 493.
         b.Member("SYSTEM.BIN", kSystemSegment, 0x0001, 300, 1);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         b.Fill(16, 0xFF);
         return b;
       },
       NoLogoMessage(),
       false,
       true,
       false,
       kSystemRecord - 1 + kExtRecord,
       {0, kSystemRecord - 1}},
      {"4000 with another offset is an ordinary member",
       [] {
         ImageBuilder b;
         System(b);
         // Neither the name LOGO.BMP nor segment 4000 alone makes a logo. The walk steps over this
         // member and reports the chain's end, 339 + 536 = 875, as the logo position.
         b.Member("LOGO.BMP", 0x4000, 0x0001, 500);
         b.Fill(16, 0xFF);
         return b;
       },
       NoLogoMessage(),
       false,
       true,
       false,
       kSystemRecord + kLogoRecord,
       {0, kSystemRecord}},
      {"resynchronisation at offset 0",
       [] {
         ImageBuilder b;
         BadHeader(b);
         // After a failing header the walk tries again 64 KiB further on, here at 0 + 0x10000.
         b.PadTo(0x10000, 0x00);
         System(b);
         b.Logo(500);
         b.Fill(64, 0xFF);
         return b;
       },
       "",
       false,
       false,
       true,
       0x10000 + kSystemRecord,
       {0x10000, 0x10000 + kSystemRecord}},
      {"resynchronisation at a later member steps from its own position",
       [] {
         ImageBuilder b;
         System(b);
         // The failing header starts at 339, so the next try must be at 339 + 0x10000 = 65875, not
         // at the round boundary 65536.
         BadHeader(b);
         b.PadTo(0x10000, 0x55);
         // A logo at the 64 KiB boundary that a walk rounding its position would find.
         b.Logo(10, "D");
         b.PadTo(0x10000 + kSystemRecord, 0x55);
         b.Logo(500);
         b.Fill(64, 0xFF);
         return b;
       },
       "",
       false,
       false,
       true,
       0x10000 + kSystemRecord,
       {0, 0x10000 + kSystemRecord}},
      {"empty image", [] { return ImageBuilder{}; }, ChecksumMessage(), true, false, false, 0, {}},
      {"image beginning with 0xFF",
       [] {
         ImageBuilder b;
         // At offset 0 a 0xFF byte is no free space but a failing header: the walk tries 0,
         // 0x10000 and then 0x20000, where the system member lies. Behind a member the same byte
         // ends the chain.
         b.Fill(0x20000, 0xFF);
         System(b);
         b.Fill(16, 0xFF);
         return b;
       },
       NoLogoMessage(),
       false,
       true,
       true,
       0x20000 + kSystemRecord,
       {0x20000}},
      {"image of 0xFF only",
       [] {
         ImageBuilder b;
         // Tries at 0, 0x10000 and 0x20000 fail, and the one at 0x30000 meets the end of the file.
         // That gives the checksum message with resynced set.
         b.Fill(0x30000, 0xFF);
         return b;
       },
       ChecksumMessage(),
       true,
       false,
       true,
       0,
       {}},
      {"chain running into the end of the file",
       [] {
         ImageBuilder b;
         System(b);
         // The next header would start exactly at the end of the file. Without a free byte there
         // the walk reports an error instead of a missing logo, and it does not count as
         // resynchronising.
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         return b;
       },
       ChecksumMessage(),
       true,
       false,
       false,
       0,
       {0, kSystemRecord}},
      {"header cut short by the end of the file",
       [] {
         // Just 12 of the 42 header bytes exist. Unlike an end of file directly behind a member,
         // this partial header does lead to a try 64 KiB further on, so resynced is true although
         // that try fails too.
         ImageBuilder b;
         System(b);
         // Size 40, checksum 0: the ten zero bytes there would sum to it.
         b.bytes.push_back(40);
         b.bytes.push_back(0);
         b.Fill(10, 0x00);
         return b;
       },
       ChecksumMessage(),
       true,
       false,
       true,
       0,
       {0}},
      {"packed size that would wrap a 32-bit position back to 0",
       [] {
         ImageBuilder b;
         // Segment E000 gives a one-byte trailer, which the sum below relies on; at 5000:0000 it
         // would be two.
         b.Member("SYSTEM.BIN", 0xE000, 0x0000, 300);
         // 37 + packed + 1 = 2^32: a 32-bit sum would land on this member again.
         testing::WriteLe32At(b.bytes, 7, 0xFFFFFFFFu - 37);
         // Needed after each patch of a header byte: with a stale checksum the walk would fail
         // there and not reach the check under test.
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       ChecksumMessage(),
       true,
       false,
       false,
       0,
       {0}},
      {"header size 0 with checksum 0, then the attribute and level",
       [] {
         ImageBuilder b;
         // The sum over no bytes is 0 and equals the stored checksum, so this header passes the
         // checksum test and is rejected for its size. Bytes 19 and 20 are 0 as well, so all three
         // messages appear.
         b.Fill(64, 0x00);
         return b;
       },
       SizeZeroMessage() + AttributeMessage() + LevelMessage(),
       true,
       false,
       false,
       0,
       {}},
      {"header size 0 with a good attribute and level",
       [] {
         ImageBuilder b;
         b.Fill(64, 0x00);
         b.bytes[19] = 0x20;
         b.bytes[20] = 0x01;
         return b;
       },
       SizeZeroMessage(),
       true,
       false,
       false,
       0,
       {}},
      {"attribute not 20h",
       [] {
         ImageBuilder b;
         System(b);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         // Byte 19 counts from the member's own start, so the patch goes to 339 + 19 = 358. The
         // system member in front has been visited by then.
         b.bytes[kSystemRecord + 19] = 0x21;
         testing::FixChecksum(b.bytes, kSystemRecord);
         b.Fill(16, 0xFF);
         return b;
       },
       AttributeMessage(),
       true,
       false,
       false,
       0,
       {0}},
      {"header level not 1",
       [] {
         ImageBuilder b;
         System(b);
         b.bytes[20] = 2;
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       LevelMessage(),
       true,
       false,
       false,
       0,
       {}},
      {"attribute and level both wrong",
       [] {
         ImageBuilder b;
         System(b);
         b.bytes[19] = 0x00;
         b.bytes[20] = 0x00;
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       AttributeMessage() + LevelMessage(),
       true,
       false,
       false,
       0,
       {}},
  };
  return cases;
}

TEST(ModuleChainRead, Cases) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WalkRun run = RunWalk(dir, c.image().bytes, false);
    // Header errors in a walk are reported through flags and text; they do not end the run.
    EXPECT_FALSE(run.console.exit_code.has_value());
    EXPECT_EQ(run.console.out, c.out);
    EXPECT_EQ(run.result.walk_header_error, c.header_error);
    EXPECT_EQ(run.result.walk_no_logo, c.no_logo);
    EXPECT_EQ(run.result.walk_resynced, c.resynced);
    // With a header error no position is promised, so the 0 in those rows is a mere filler.
    if (!c.header_error) {
      EXPECT_EQ(run.result.logo_pos, c.logo_pos);
    }
    EXPECT_EQ(run.members, c.members);
    // Read mode must not leave a working copy or other file beside the image.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

TEST(ModuleChainInsertion, HeaderErrorsAreTheSameAsInReadMode) {
  for (const ReadCase& c : ReadCases()) {
    if (!c.header_error) continue;
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WalkRun run = RunWalk(dir, c.image().bytes, true);
    EXPECT_FALSE(run.console.exit_code.has_value());
    EXPECT_EQ(run.console.out, c.out);
    EXPECT_TRUE(run.result.walk_header_error);
    EXPECT_EQ(run.result.walk_resynced, c.resynced);
    // The working copy is left to the end of the run.
    EXPECT_TRUE(IsTempFileRegistered(run.work_name));
    // Deletes what is registered, so the directory check proves that the working copy was both
    // registered and removed.
    EndOfRunCleanup();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

// Expected working copy: the image with [from, from + count) set to 0xFF.
std::vector<uint8_t> Wiped(std::vector<uint8_t> image, size_t from, size_t count) {
  // A count of 0 returns the image unchanged, which is the expected copy when there is no old
  // logo.
  for (size_t i = from; i < from + count; ++i) image[i] = 0xFF;
  return image;
}

TEST(ModuleChainInsertion, WorkingCopyRoomAndOldLogo) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    bool resynced;
    uint32_t logo_pos;
    // Length of the whole record with header and trailer, 536 for a logo of 500 data bytes; 0
    // without a logo.
    uint32_t old_logo_len;
    uint32_t free_behind;  // 0xFF bytes behind the chain or the old logo
  };
  const std::vector<Case> cases = {
      {"no logo: the copy equals the image, room is the free run",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           // The free run ends at the first byte other than 0xFF, so room is 1000 and the last 20
           // bytes do not count.
           b.Fill(1000, 0xFF);
           b.Fill(50, 0x77);  // where a real image keeps its boot block
           b.Fill(20, 0xFF);
         });
       },
       false, kSystemRecord + kExtRecord, 0, 1000},
      {"old logo wiped, room spans it and the free run",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(777, 0xFF);
           b.Fill(50, 0x77);
         });
       },
       false, kSystemRecord + kExtRecord, kLogoRecord, 777},
      {"free run reaching the end of the file",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           // Counting must stop at the end of the file: room is 536 + 3 = 539.
           b.Fill(3, 0xFF);
         });
       },
       false, kSystemRecord + kExtRecord, kLogoRecord, 3},
      {"logo found by resynchronisation",
       [] {
         ImageBuilder b;
         BadHeader(b);
         b.PadTo(0x10000, 0x00);
         System(b);
         b.Logo(500);
         b.Fill(100, 0xFF);
         b.Fill(1, 0x00);
         return b;
       },
       true, 0x10000 + kSystemRecord, kLogoRecord, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<uint8_t> image = c.image().bytes;
    WalkRun run = RunWalk(dir, image, true);
    EXPECT_FALSE(run.console.exit_code.has_value());
    EXPECT_EQ(run.console.out, "");
    EXPECT_FALSE(run.result.walk_header_error);
    EXPECT_FALSE(run.result.walk_no_logo);  // read mode only
    EXPECT_EQ(run.result.walk_resynced, c.resynced);
    EXPECT_EQ(run.result.logo_pos, c.logo_pos);
    EXPECT_EQ(run.result.old_logo_len, c.old_logo_len);
    // The old record is to be overwritten, so its bytes count as room: 536 + 777 = 1313 in the
    // second row.
    EXPECT_EQ(run.result.room, c.old_logo_len + c.free_behind);
    ASSERT_TRUE(run.work_exists);
    EXPECT_EQ(run.work, Wiped(image, c.logo_pos, c.old_logo_len));
    RemoveTempFile(run.work_name);
  }
}

TEST(ModuleChainInsertion, LogoNotLastEndsTheRun) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
  };
  const std::vector<Case> cases = {
      {"followed by another member",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Member("LATE.ROM", 0xE800, 0x0000, 50);
           b.Fill(64, 0xFF);
         });
       }},
      {"record reaching the end of the file",
       [] { return SystemExtThen([](ImageBuilder& b) { b.Logo(500); }); }},
      {"packed size whose 32-bit sum would wrap onto free space",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           uint32_t at = b.Logo(500);
           // H + packed + 3 = 2^32 + 35: a 32-bit sum would end on the first data byte,
           // 0xFF here, and take the logo for the last member.
           testing::WriteLe32At(b.bytes, at + 7, 0xFFFFFFFFu);
           // Has to follow the size patch, as the packed size is part of the header. The data byte
           // set next lies behind the 35-byte header and does not affect this checksum.
           testing::FixChecksum(b.bytes, at);
           b.bytes[at + 35] = 0xFF;
           b.Fill(2000, 0xFF);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WalkRun run = RunWalk(dir, c.image().bytes, true);
    EXPECT_EQ(run.console.exit_code, 1);
    EXPECT_EQ(run.console.out, "Bios Error:The placement of Logo is not at the last!");
    // Readable despite the exit, because RunWalk lets the walk fill the result in place.
    EXPECT_TRUE(run.result.logo_not_last);
    EXPECT_EQ(run.result.logo_pos, kSystemRecord + kExtRecord);
    EXPECT_TRUE(IsTempFileRegistered(run.work_name));
    EndOfRunCleanup();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

TEST(ModuleChainInsertion, WorkingCopyThatCannotBeCreated) {
  ScratchDir dir;
  ImageBuilder b;
  System(b);
  b.Fill(16, 0xFF);
  WriteBytes(dir / "bios.bin", b.bytes);
  // The parent directory does not exist, so creating the file fails whatever rights the test runs
  // with.
  std::string work = (dir / "no-such-dir" / "work.tmp").string();
  FILE* f = std::fopen((dir / "bios.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Captured c = Capture([&] { WalkModules(f, WalkNames{kBios, work, "bioslogo"}); });
  std::fclose(f);
  // The expected usage text is taken from ShowUsage itself, so this test need not change when that
  // text does.
  Captured usage = Capture([] { ShowUsage("bioslogo", false); });
  EXPECT_EQ(c.exit_code, 1);
  EXPECT_EQ(c.out, "Not open file " + work + "\n\n" + usage.out);
}

TEST(ModuleChain, TextModeIsRestoredBeforeTheMarkedMessagesOnly) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    bool insertion;
    // True when the walk must have switched back to text mode by the time it ends.
    bool restored;
  };
  const std::vector<Case> cases = {
      {"checksum error", [] { return ImageBuilder{}; }, false, true},
      {"header size 0",
       [] {
         ImageBuilder b;
         b.Fill(64, 0);
         return b;
       },
       true, true},
      {"no logo in read mode",
       [] { return SystemExtThen([](ImageBuilder& b) { b.Fill(8, 0xFF); }); }, false, true},
      {"no logo in insertion mode",
       [] { return SystemExtThen([](ImageBuilder& b) { b.Fill(8, 0xFF); }); }, true, false},
      {"logo not last in insertion mode",
       [] { return SystemExtThen([](ImageBuilder& b) { b.Logo(10); }); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Start from a mode other than kTextMode; otherwise the comparison below would hold even if
    // the walk did nothing.
    SetVideoMode(0x101);
    RunWalk(dir, c.image().bytes, c.insertion);
    EXPECT_EQ(GetVideoMode() == kTextMode, c.restored);
    // The mode outlives the row, so it is set back for the rows and tests that follow.
    SetVideoMode(kTextMode);
    EndOfRunCleanup();
  }
}

TEST(ModuleChain, VisitorSeesTheHeaderFields) {
  ScratchDir dir;
  ImageBuilder b;
  // The tab must reach the visitor as it is. This record takes 3 + 27 + 40 + 1 = 71 bytes, so the
  // second member starts at 71.
  b.Member("A\tB", 0xF000, 0x1234, 40);
  uint32_t second = b.Member("CUT.BIN", 0xE000, 0x0000, 20);
  // The method text starts at header byte 2, and its digit is the fourth character. The visitor
  // must get the text as stored.
  b.bytes[second + 2 + 3] = '4';  // "-lh4-"
  // The name starts at byte 22, so a 34-byte header leaves 34 - 22 = 12 bytes for it: the seven of
  // CUT.BIN and the five behind them.
  b.bytes[second + 21] = 200;     // a name length beyond the header
  testing::FixChecksum(b.bytes, second);
  b.Fill(8, 0xFF);
  WriteBytes(dir / "bios.bin", b.bytes);
  FILE* f = std::fopen((dir / "bios.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<WalkMember> seen;
  Capture([&] {
    WalkModules(f, WalkNames{kBios, "", "bioslogo"},
                [&](const WalkMember& m) { seen.push_back(m); });
  });
  std::fclose(f);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].offset, 0u);
  EXPECT_EQ(seen[0].method, "-lh0-");
  EXPECT_EQ(seen[0].packed_size, 40u);
  EXPECT_EQ(seen[0].original_size, 40u);
  EXPECT_EQ(seen[0].load_segment, 0xF000);
  EXPECT_EQ(seen[0].load_offset, 0x1234);
  EXPECT_EQ(seen[0].name, "A\tB");
  EXPECT_EQ(seen[1].offset, second);
  EXPECT_EQ(seen[1].method, "-lh4-");
  // The header is 34 bytes; the name is cut where it ends.
  EXPECT_EQ(seen[1].name, std::string("CUT.BIN") + std::string("\0\0\x20\0\0", 5));
}

// Counts the bytes the walk takes from its stream.
struct CountingStream {
  std::vector<uint8_t> data;
  // May lie beyond the end of the data, since CountingSeek accepts such positions.
  size_t position = 0;
  size_t bytes_read = 0;
};

ssize_t CountingRead(void* cookie, char* buffer, size_t size) {
  auto* s = static_cast<CountingStream*>(cookie);
  // The inner min keeps the unsigned subtraction from wrapping: with 100 bytes of data and
  // position 150 it gives 100 - 100 = 0, which stdio takes as the end of the file.
  size_t n = std::min(size, s->data.size() - std::min(s->position, s->data.size()));
  std::copy_n(s->data.begin() + static_cast<long>(s->position), n, buffer);
  s->position += n;
  s->bytes_read += n;
  return static_cast<ssize_t>(n);
}

int CountingSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<CountingStream*>(cookie);
  off64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<off64_t>(s->position)
                                      : static_cast<off64_t>(s->data.size());
  // A target before the start fails and leaves the position as it was. On success the new position
  // must also be stored through `offset`, as fopencookie requires.
  if (base + *offset < 0) return -1;
  s->position = static_cast<size_t>(base + *offset);
  *offset = static_cast<off64_t>(s->position);
  return 0;
}

TEST(ModuleChain, ReadModeStepsOverModuleData) {
  CountingStream stream;
  ImageBuilder b;
  // The members hold 900000 data bytes in total, so a walk that reads data instead of seeking over
  // it far exceeds the limit below.
  System(b, 200000);
  b.Member("EXT.ROM", 0xE000, 0x0000, 300000);
  b.Logo(400000);
  b.Fill(16, 0xFF);
  stream.data = b.bytes;
  FILE* f = fopencookie(&stream, "rb", {CountingRead, nullptr, CountingSeek, nullptr});
  ASSERT_NE(f, nullptr);
  // Without this, stdio would fill its buffer in whole blocks and the count would measure the
  // buffer size rather than what the walk asks for.
  setvbuf(f, nullptr, _IONBF, 0);
  WalkResult result;
  Capture([&] { result = WalkModules(f, WalkNames{kBios, "", "bioslogo"}); });
  std::fclose(f);
  // Shows that the walk got as far as the third member; a walk that gave up early would also read
  // little.
  EXPECT_TRUE(result.logo_found);
  // Three headers of at most 258 bytes and one byte behind each record.
  EXPECT_LE(stream.bytes_read, 3u * 259u);
}

TEST(LogoExtraction, NothingToExtractMakesNoFile) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"no logo", [] { return SystemExtThen([](ImageBuilder& b) { b.Fill(8, 0xFF); }); },
       NoLogoMessage()},
      {"failing header in front of the logo",
       [] {
         ImageBuilder b;
         System(b);
         // Breaks the first header while a good logo follows, so the test shows that extraction
         // does not go past a failing header to reach the logo.
         b.bytes[19] = 0x00;
         testing::FixChecksum(b.bytes, 0);
         b.Logo(10);
         b.Fill(8, 0xFF);
         return b;
       },
       AttributeMessage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image().bytes);
    std::filesystem::path before = std::filesystem::current_path();
    // Makes the relative name bios.bin resolve, and any file created under a relative name would
    // appear in the directory listing below.
    std::filesystem::current_path(dir.path());
    // A value other than the expected one, so the empty string checked below must come from
    // ExtractLogo.
    std::string extract = "unset";
    WalkResult walk;
    Captured out = Capture([&] {
      extract =
          ExtractLogo(OpenExisting("bios.bin", "rb"), WalkNames{kBios, "", "bioslogo"}, &walk);
    });
    // Restored before the checks, so that the process is out of the scratch directory when `dir`
    // goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_FALSE(out.exit_code.has_value());
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(extract, "");
    EXPECT_TRUE(walk.walk_header_error || walk.walk_no_logo);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

}  // namespace
}  // namespace bioslogo
