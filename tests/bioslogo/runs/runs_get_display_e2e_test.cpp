// SPDX-License-Identifier: GPL-3.0-or-later
// The get run and the display run of the real binary, in a scratch directory: keys come
// from standard input (a byte each; Esc is 27; its end reads as a key other than Esc and
// answers the overwrite question with No). Console output, exit code and files are compared
// byte for byte, and no temporary file may remain.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = testing::fs;
using testing::ImageWithMember;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::kUsage;
using testing::LogoDataOf;
using testing::PackWithBiostool;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::SmallBitmap;
using testing::WithBadAttribute;
using testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;

const std::string kEsc = "\x1b";

// The logo data in the images of these tests: the small bitmap placed bottom left with the
// label, so that the first word differs from "BM".
std::vector<uint8_t> LogoData() {
  return LogoDataOf(SmallBitmap(), 0x0041);
}

std::vector<uint8_t> ImageWithLogo(const std::vector<uint8_t>& logo_data = LogoData()) {
  return ImageWithMember(PackWithBiostool(logo_data, "LOGO.BMP").bytes);
}

// What /g writes: the logo data with "BM" in its first word.
std::vector<uint8_t> SavedBitmap() {
  std::vector<uint8_t> b = LogoData();
  b[0] = 'B';
  b[1] = 'M';
  return b;
}

std::string InfoLine(const std::string& bios_name) {
  return "The bitmap build-in the " + bios_name +
         " file width=16, hight=8, wb=16, is a 256colors bitmap\n";
}

std::string NoLogo(const std::string& bios_name) {
  return "The " + bios_name + " bios has no added logo!\n";
}

struct Outcome {
  ProcessResult run;
  std::vector<std::string> entries_before;
  std::vector<std::string> entries_after;
};

// Writes the files, runs bioslogo with `keys` on standard input, and checks every file
// written against `expected_changes` (or its own content) afterwards.
Outcome RunOn(const Files& files, const std::vector<std::string>& args, const std::string& keys,
              const Files& expected_changes = {}) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
  Outcome o;
  o.entries_before = dir.Entries();
  o.run = RunBioslogo(args, dir.path(), keys);
  o.entries_after = dir.Entries();
  for (const auto& [name, bytes] : expected_changes) {
    if (files.count(name) == 0) {
      EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
    }
  }
  for (const auto& [name, bytes] : files) {
    auto changed = expected_changes.find(name);
    EXPECT_EQ(ReadBytes(dir / name), changed == expected_changes.end() ? bytes : changed->second)
        << name;
  }
  return o;
}

// A stored logo member whose data the end of the file cuts short.
std::vector<uint8_t> ImageWithCutLogo() {
  testing::ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  std::vector<uint8_t> logo = testing::StoredMember("LOGO.BMP", 0x4000, 0x0000, 5000);
  logo.resize(logo.size() - 4900);
  b.Append(logo);
  return b.bytes;
}

TEST(GetRun, EndsWithoutWritingTheBitmap) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  std::vector<uint8_t> four_bit = LogoData();
  four_bit[28] = 4;
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string keys;
    std::string out;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"BIOS file cannot be opened",
       {},
       {"none.bin", "out.bmp", "/g"},
       "",
       kBanner + "Not open file none.bin\n\n",
       0},
      {"no bitmap name",
       {{"bios.bin", ImageWithLogo()}},
       {"bios.bin", "/g"},
       "",
       kBanner + "You have to indicate BmpFile option! \n" + kUsage,
       0},
      {"no logo",
       {{"bios.bin", ImageWithoutLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " Y",
       kBanner + NoLogo("bios.bin"),
       0},
      {"no logo, no bitmap yet",
       {{"bios.bin", ImageWithoutLogo()}},
       {"bios", "out", "/g"},
       "",
       kBanner + NoLogo("bios.BIN"),
       0},
      {"header error",
       {{"bios.bin", WithBadAttribute(ImageWithLogo())}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "position 19 not be 20h, file bios.bin error!\n",
       0},
      {"logo data cut short",
       {{"bios.bin", ImageWithCutLogo()}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "Can't read\n",
       1},
      {"Esc at the preview",
       {{"bios.bin", ImageWithLogo()}},
       {"bios.bin", "out.bmp", "/g"},
       kEsc,
       kBanner + InfoLine("bios.bin"),
       0},
      {"Esc at the preview, bitmap exists",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       kEsc + "Y",
       kBanner + InfoLine("bios.bin"),
       0},
      {"logo of 4 bits per pixel",
       {{"bios.bin", ImageWithLogo(four_bit)}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "This is a 4bit bitmap in bios.bin file not supported\n",
       0},
      {"answer No",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " N",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?N",
       0},
      {"answer n after an unknown key",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " qn",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?q\nOverwrite OUT.BMP (Yes/No/All)?n",
       0},
      {"no answer at all",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOn(c.files, c.args, c.keys);
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, c.exit_code);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

TEST(GetRun, SavesTheLogoAsTheBitmap) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  const std::string question = "Overwrite OUT.BMP (Yes/No/All)?";
  struct Case {
    const char* what;
    bool bitmap_exists;
    std::string keys;
    std::string out;
  };
  const Case cases[] = {
      {"new bitmap", false, "", kBanner},
      {"Yes", true, " Y", kBanner + question + "Y\n"},
      {"yes", true, " y", kBanner + question + "y\n"},
      {"All", true, " A", kBanner + question + "A\n"},
      {"x, then Yes", true, " xY", kBanner + question + "x\n" + question + "Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = {{"bios.bin", ImageWithLogo()}};
    if (c.bitmap_exists) files["out.bmp"] = old_bitmap;
    Outcome o = RunOn(files, {"bios.bin", "out.bmp", "/g"}, c.keys, {{"out.bmp", SavedBitmap()}});
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, (std::vector<std::string>{"bios.bin", "out.bmp"}));
  }
}

// A logo member whose header declares 4 GiB of data.
std::vector<uint8_t> ImageWithHugeLogo() {
  return ImageWithMember(testing::LogoMemberDeclaring(0xFFFFFFFFu));
}

std::string TooLarge(const std::string& bios_name) {
  return "The logo in " + bios_name + " is too large to be a logo\n";
}

TEST(GetRun, LogoTooLargeEndsWithOneAndWritesNoFile) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  struct Case {
    const char* what;
    Files files;
  };
  const Case cases[] = {
      {"no bitmap yet", {{"bios.bin", ImageWithHugeLogo()}}},
      {"bitmap exists", {{"bios.bin", ImageWithHugeLogo()}, {"out.bmp", old_bitmap}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOn(c.files, {"bios.bin", "out.bmp", "/g"}, " Y");
    EXPECT_EQ(o.run.out, kBanner + TooLarge("bios.bin"));
    EXPECT_EQ(o.run.exit_code, 1);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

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

std::string OtherFormat(const std::string& bios_name) {
  return "The logo in " + bios_name + " is in a format that cannot be shown\n";
}

// Logo members whose data does not begin with a bitmap info header (biSize 40, one plane,
// a bit count of 1, 4, 8, 16, 24 or 32).
std::vector<std::pair<const char*, std::vector<uint8_t>>> LogosInOtherFormats() {
  std::vector<uint8_t> archive = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
  for (int i = 0; i < 3000; ++i) archive.push_back(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> core_header = LogoData();
  core_header[14] = 12;  // the 12-byte header of another bitmap format
  std::vector<uint8_t> two_bits = LogoData();
  two_bits[28] = 2;
  return {{"another archive", archive},
          {"another bitmap header", core_header},
          {"2 bits per pixel", two_bits},
          {"three bytes", {0x30, 0x01, 0x42}}};
}

// Such a logo is named and not drawn: /d and /t go on with the next file (Esc at its wait
// included, as after a logo of another depth); /g writes nothing.
TEST(GetAndDisplayRuns, LogoInAnotherFormatIsNamedAndNotShown) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool second_image;  // b.bin with a logo that is shown
    bool bitmap_exists;
    std::string keys;
    std::string out;
    bool first_logo_only = false;  // the pauses of /t take a second each
  };
  const std::string total = "Total such *.BIN files : 2\n";
  const Case cases[] = {
      {"display", {"a.bin", "/d"}, false, false, "k", kBanner + OtherFormat("a.bin")},
      {"display, a key each",
       {"*.bin", "/d"},
       true,
       false,
       "kk",
       kBanner + OtherFormat("a.bin") + total},
      {"display, Esc goes on",
       {"*.bin", "/d"},
       true,
       false,
       kEsc + kEsc,
       kBanner + OtherFormat("a.bin") + InfoLine("b.bin")},
      {"timed",
       {"*.bin", "/t"},
       true,
       false,
       kEsc + kEsc,
       kBanner + OtherFormat("a.bin") + total,
       true},
      {"get", {"a.bin", "out.bmp", "/g"}, false, false, "", kBanner + OtherFormat("a.bin")},
      {"get, bitmap exists",
       {"a.bin", "out.bmp", "/g"},
       false,
       true,
       " y",
       kBanner + OtherFormat("a.bin")},
  };
  bool first_logo = true;
  for (const auto& [logo_what, logo] : LogosInOtherFormats()) {
    const std::vector<uint8_t> image = ImageWithLogo(logo);
    for (const Case& c : cases) {
      if (c.first_logo_only && !first_logo) continue;
      SCOPED_TRACE(std::string(logo_what) + ": " + c.what);
      Files files = {{"a.bin", image}};
      if (c.second_image) files["b.bin"] = ImageWithLogo();
      if (c.bitmap_exists) files["out.bmp"] = old_bitmap;
      Outcome o = RunOn(files, c.args, c.keys);
      EXPECT_EQ(o.run.out, c.out);
      EXPECT_EQ(o.run.exit_code, 0);
      EXPECT_EQ(o.entries_after, o.entries_before);
    }
    first_logo = false;
  }
}

TEST(GetAndDisplayRuns, ReferenceImageWithALogoInAnotherFormat) {
  BIOSLOGO_REQUIRE_SHARED();
  const fs::path image =
      *testing::SharedDir() / "corpus" / "bios" / "sample-other-format-logo-128k.bin";
  if (!fs::exists(image)) GTEST_SKIP() << image << " is absent";
  for (const char* mode : {"/d", "/t", "/g"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"image.bin", mode};
    if (std::string(mode) == "/g") args.push_back("out.bmp");
    Outcome o = RunOn({{"image.bin", ReadBytes(image)}}, args, "k");
    EXPECT_EQ(o.run.out, kBanner + OtherFormat("image.bin"));
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

}  // namespace
}  // namespace bioslogo
