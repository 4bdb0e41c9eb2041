// SPDX-License-Identifier: GPL-3.0-or-later
// The display run of the real binary, in a scratch directory: keys come from standard input (a
// byte each; Esc is 27; its end reads as a key other than Esc). Console output, exit code and
// files are compared byte for byte, and no temporary file may remain.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "classic/runs/runs_get_display_test_support.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = testing::fs;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::WithBadAttribute;
using testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;
using namespace get_display_test;  // NOLINT(google-build-using-namespace)

// The message of a logo too large stays on the screen like the walk's: a key wait, or a
// pause with /t, then the next file.
TEST(DisplayRun, LogoTooLargeGoesOnWithTheNextFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::string out;
  };
  const std::string total = "Total such *.BIN files : 3\n";
  const Case cases[] = {
      {"keys", {"*.bin", "/d"}, "", kBanner + TooLarge("b.bin") + total},
      {"Esc at the wait after the message",
       {"*.bin", "/d"},
       "k" + kEsc,
       kBanner + TooLarge("b.bin")},
      {"pauses", {"*.bin", "/t"}, kEsc + kEsc + kEsc, kBanner + TooLarge("b.bin") + total},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOn(
        {{"a.bin", ImageWithLogo()}, {"b.bin", ImageWithHugeLogo()}, {"c.bin", ImageWithLogo()}},
        c.args, c.keys);
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

// a.bin and c.bin carry a logo, b.bin has none; the directory d.bin is no match.
Files ThreeImages() {
  return {{"a.bin", ImageWithLogo()}, {"b.bin", ImageWithoutLogo()}, {"c.bin", ImageWithLogo()}};
}

TEST(DisplayRun, ShowsEveryMatchAndCountsThem) {
  struct Case {
    const char* what;
    std::string keys;
    std::string out;
  };
  const std::string total = "Total such *.BIN files : 3\n";
  const Case cases[] = {
      {"a key at each wait", "k k", kBanner + NoLogo("b.bin") + total},
      {"end of the keys", "", kBanner + NoLogo("b.bin") + total},
      // The third key is read by the preview of c.bin.
      {"Esc at the last preview", "kk" + kEsc, kBanner + NoLogo("b.bin") + InfoLine("c.bin")},
      {"Esc at the wait after the message", "k" + kEsc + kEsc, kBanner + NoLogo("b.bin")},
      {"Esc at the first preview", kEsc + kEsc, kBanner + InfoLine("a.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (const auto& [name, bytes] : ThreeImages()) WriteBytes(dir / name, bytes);
    fs::create_directory(dir / "d.bin");
    const std::vector<std::string> before = dir.Entries();
    ProcessResult r = RunBioslogo({"*.bin", "/d"}, dir.path(), c.keys);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.Entries(), before);
    for (const auto& [name, bytes] : ThreeImages()) EXPECT_EQ(ReadBytes(dir / name), bytes);
  }
}

TEST(DisplayRun, OneMatchOrNone) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::string out;
  };
  const Case cases[] = {
      {"one file, implied /d", {"one.bin"}, "", kBanner},
      {"one file, Esc", {"one.bin", "/d"}, kEsc, kBanner + InfoLine("one.bin")},
      {"one file by pattern", {"O?E.*", "/d"}, "", kBanner},
      {"one file without logo", {"other.rom", "/d"}, "", kBanner + NoLogo("other.rom")},
      {"no match", {"bios", "/d"}, "", kBanner + "No such BIOS.BIN file(s) found \n"},
      {"no match by pattern", {"*.img", "/d"}, "", kBanner + "No such *.IMG file(s) found \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o =
        RunOn({{"one.bin", ImageWithLogo()}, {"other.rom", ImageWithoutLogo()}}, c.args, c.keys);
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

// A match that cannot be opened is counted and passed over without a wait; a header error
// is a message with a wait like a missing logo.
TEST(DisplayRun, FailingMatchesAreCounted) {
  struct Case {
    const char* what;
    std::string keys;
    std::string out;
  };
  const std::string messages =
      kBanner + "Not open file b.bin\n\n" + "position 19 not be 20h, file c.bin error!\n";
  const Case cases[] = {
      {"keys", "kk", messages + "Total such *.BIN files : 3\n"},
      // Had b.bin waited, the Esc would have gone to its wait and the total would follow.
      {"Esc at the wait after the header error", "k" + kEsc, messages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "a.bin", ImageWithLogo());
    ASSERT_EQ(symlink("missing.bin", (dir / "b.bin").c_str()), 0);
    WriteBytes(dir / "c.bin", WithBadAttribute(ImageWithLogo()));
    const std::vector<std::string> before = dir.Entries();
    ProcessResult r = RunBioslogo({"*.bin", "/d"}, dir.path(), c.keys);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.Entries(), before);
  }
}

// /t pauses instead of reading keys: the Esc bytes on standard input stop nothing.
TEST(DisplayRun, PausesReadNoKey) {
  Outcome o = RunOn({{"a.bin", ImageWithLogo()}, {"b.bin", ImageWithoutLogo()}}, {"*.bin", "/t"},
                    kEsc + kEsc + kEsc);
  EXPECT_EQ(o.run.out, kBanner + NoLogo("b.bin") + "Total such *.BIN files : 2\n");
  EXPECT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.entries_after, o.entries_before);
}

// The matches of a pattern come in name order without regard to case.
TEST(DisplayRun, TakesTheMatchesInNameOrderWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // images without a logo, in the order written
    std::string out;
  };
  const Case cases[] = {
      {{"*.bin", "/d"},
       {"C.bin", "b.bin", "A.bin"},
       kBanner + NoLogo("A.bin") + NoLogo("b.bin") + NoLogo("C.bin") +
           "Total such *.BIN files : 3\n"},
      {{"*.bin", "/t"},
       {"b.bin", "A.bin"},
       kBanner + NoLogo("A.bin") + NoLogo("b.bin") + "Total such *.BIN files : 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Files files;
    for (const std::string& name : c.files) files[name] = ImageWithoutLogo();
    Outcome o = RunOn(files, c.args, "");
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

TEST(DisplayRun, PatternInAnotherDirectoryShowsItsPrefix) {
  struct Case {
    const char* what;
    std::string keys;
    std::string out;
  };
  const Case cases[] = {
      {"keys", "", kBanner + NoLogo("sub/b.bin") + "Total such SUB/*.BIN files : 2\n"},
      {"Esc at the preview", kEsc, kBanner + InfoLine("sub/a.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    WriteBytes(dir / "sub" / "a.bin", ImageWithLogo());
    WriteBytes(dir / "sub" / "b.bin", ImageWithoutLogo());
    WriteBytes(dir / "c.bin", ImageWithLogo());
    ProcessResult r = RunBioslogo({"/d", "--", "sub/*.bin"}, dir.path(), c.keys);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"c.bin", "sub"}));
    EXPECT_EQ(testing::EntriesOf(dir / "sub"), (std::vector<std::string>{"a.bin", "b.bin"}));
  }
}

}  // namespace
}  // namespace bioslogo
