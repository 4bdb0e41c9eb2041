// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the real binary: refusals, help, version, and names of existing files.
#include <algorithm>
#include <string>
#include <vector>

#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::ProcessResult;
using testing::RunBioslogo;
using testing::ScratchDir;

using testing::kBanner;
using testing::kLicenceNotice;
using testing::UsageText;

const std::string kUsage = UsageText("bioslogo", "bioslogo");
const std::string kNoName = "You didn't indicate any file name option! \n";

struct LineCase {
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};

// The files a refused line could touch; they stay as they are.
void MakeFixtures(const ScratchDir& dir) {
  testing::WriteBytes(dir / "bios.bin", {0x21, 0x7F, '-', 'l', 'h', '5', '-'});
  testing::WriteBytes(dir / "logo.bmp", {'B', 'M', 0, 1, 2});
}

TEST(CommandLineEndToEnd, RefusalsHelpAndVersion) {
  const LineCase cases[] = {
      {{}, kUsage, 1},
      {{"--help"}, kUsage, 0},
      {{"-h"}, kUsage, 0},
      {{"--version"}, kBanner + kLicenceNotice, 0},
      {{""}, kNoName + kUsage, 1},
      {{"/d"}, kNoName + kUsage, 1},
      {{"/", "/"}, kNoName + kUsage, 1},
      {{"bios.bin", "/h"}, kUsage, 1},
      {{"/?", "bios.bin"}, kUsage, 1},
      {{"bios.bin/H"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/f", "/a"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/a", "/f2"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/f2", "/a"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/a2", "/a3"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/s", "/s"}, kUsage, 1},
      {{"bios.bin", "/x"}, kUsage, 1},
      {{"bios.bin", "/g", "/s"}, kUsage, 1},
      {{"bios.bin", "/c", "/d"}, kUsage, 1},
      {{"bios.bin", "/t", "/n"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/f5"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/f12"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/a1"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/ax"}, kUsage, 1},
      {{"bios.bin", "logo.bmp", "/sn"}, kUsage, 1},
      {{"roms/none.bin"}, kUsage, 1},
  };
  for (const LineCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "{" + a + "}";
    ScratchDir dir;
    MakeFixtures(dir);
    const std::vector<std::string> before = dir.Entries();
    ProcessResult r = RunBioslogo(c.args, dir.path());
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.exit_code, c.exit_code) << line;
    EXPECT_EQ(dir.Entries(), before) << line;
    EXPECT_EQ(testing::ReadBytes(dir / "bios.bin"),
              (std::vector<uint8_t>{0x21, 0x7F, '-', 'l', 'h', '5', '-'}))
        << line;
  }
}

TEST(CommandLineEndToEnd, UsageShowsBaseNameAndProgramPath) {
  ScratchDir dir;
  testing::ProcessOptions o;
  o.cwd = dir.path();
  o.argv0 = "./tools.d/BiosLogo.exe";
  ProcessResult r = testing::RunProcess(testing::BioslogoBinary(), {"/h"}, o);
  EXPECT_EQ(r.out, UsageText("BiosLogo", "./tools.d/BiosLogo.exe"));
  EXPECT_EQ(r.exit_code, 1);
}

TEST(CommandLineEndToEnd, AcceptedLinesStartWithTheBanner) {
  const std::vector<std::vector<std::string>> lines = {
      {"bios.bin"},         {"bios.bin", "logo.bmp", "/s/n/f3"}, {"bios.bin", "/d", "/t"},
      {"roms/a.bin", "/d"}, {"/d", "--", "roms/*.bin"},
  };
  for (const auto& args : lines) {
    ScratchDir dir;
    MakeFixtures(dir);
    testing::fs::create_directory(dir / "roms");
    testing::WriteBytes(dir / "roms" / "a.bin", {1});
    ProcessResult r = RunBioslogo(args, dir.path());
    EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner) << args[0];
    // A refusal would follow the banner with the usage text at once.
    EXPECT_NE(r.out.substr(kBanner.size(), 6), "Usage:") << args[0];
  }
}

// An argument that names an existing file is that file, blanks included and without a
// default extension: /c clears the logo out of it and of no other file.
TEST(CommandLineEndToEnd, NamesOfExistingFilesAreTakenAsWritten) {
  const std::vector<uint8_t> member =
      testing::PackWithBiostool(testing::LogoDataOf(testing::SmallBitmap(), 0), "LOGO.BMP").bytes;
  const std::vector<uint8_t> with_logo = testing::ImageWithMember(member, 100);
  // The last 0xFF where the logo was keeps the image's sum.
  const std::vector<uint8_t> cleared =
      testing::SumKept(testing::ImageWithoutLogo(member.size() + 100), with_logo,
                       testing::kChainEnd + member.size() + 100 - 1);
  struct Case {
    std::vector<std::string> files;  // each holds the image with a logo
    std::vector<std::string> args;
    std::string cleared;  // the one file that changes
  };
  const Case cases[] = {
      {{"my bios.bin", "my.BIN", "bios.bin"}, {"my bios.bin", "/c"}, "my bios.bin"},
      {{"a", "a.BIN"}, {"a", "/c"}, "a"},
      {{"roms/a", "roms/a.BIN"}, {"roms/a", "/c"}, "roms/a"},
      {{"roms/my bios", "roms/my bios.BIN", "roms/my.BIN"}, {"/c", "roms/my bios"}, "roms/my bios"},
      // A name that is no file yet keeps the text rules.
      {{"bios.BIN"}, {"/c", "bios"}, "bios.BIN"},
      {{"x y.BIN", "x.BIN", "y.BIN"}, {"x", "/c"}, "x.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ScratchDir dir;
    testing::fs::create_directory(dir / "roms");
    for (const std::string& f : c.files) testing::WriteBytes(dir / f, with_logo);
    ProcessResult r = RunBioslogo(c.args, dir.path());
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& f : c.files) {
      EXPECT_EQ(testing::ReadBytes(dir / f), f == c.cleared ? cleared : with_logo) << f;
    }
    std::vector<std::string> entries = {"roms"};
    for (const std::string& f : c.files) {
      if (f.find('/') == std::string::npos) entries.push_back(f);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(dir.Entries(), entries);
  }
}

// A pattern whose folder part (up to its last '/') is an existing folder is one name as
// written, as an existing file is: "../*.BIN" needs no "--". A folder that does not exist, or
// an option glued behind the pattern, keeps the text rules and is refused.
TEST(CommandLineEndToEnd, APatternInAnExistingFolderIsTakenAsWritten) {
  const std::string checksum = "Checksum error,file ../roms/";
  const std::vector<LineCase> cases = {
      {{"../roms/*.BIN", "/t"},
       kBanner + checksum + "A.BIN error!\n" + checksum + "b.bin error!\n" +
           "Total such ../ROMS/*.BIN files : 2\n",
       0},
      {{"../roms/?.bin", "/d"},
       kBanner + checksum + "A.BIN error!\n" + checksum + "b.bin error!\n" +
           "Total such ../ROMS/?.BIN files : 2\n",
       0},
      // As written: no ".BIN" is added, so every file of the folder matches.
      {{"/d", "../roms/*"},
       kBanner + checksum + "A.BIN error!\n" + checksum + "b.bin error!\n" + checksum +
           "c.txt error!\n" + "Total such ../ROMS/* files : 3\n",
       0},
      {{"../nodir/*.BIN", "/t"}, kUsage, 1},
      {{"../roms/*.BIN/t"}, kUsage, 1},
      {{"../roms/x.BIN", "/t"}, kUsage, 1},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    testing::fs::create_directory(dir / "roms");
    testing::fs::create_directory(dir / "work");
    for (const char* name : {"A.BIN", "b.bin", "c.txt"}) {
      testing::WriteBytes(dir / "roms" / name, {1});
    }
    ProcessResult r = RunBioslogo(c.args, dir / "work");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(testing::ReadBytes(dir / "roms" / "A.BIN"), std::vector<uint8_t>{1});
  }
}

}  // namespace
}  // namespace bioslogo
