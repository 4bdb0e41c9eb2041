// SPDX-License-Identifier: GPL-3.0-or-later
// More fault tests of the real binary: a BIOS file whose reading fails part way with an I/O
// error (a library preloaded into the program fails the reads of that one file from an
// offset on), the information line that Esc leaves on the terminal's normal screen, and
// files and directories that the user may not write, whoever runs the tests.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/runs_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/unprivileged.h"

namespace bioslogo {
namespace {

namespace fs = testing::fs;
using testing::CheckingLine;
using testing::ImageWithMember;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::kChainEnd;
using testing::PackWithBiostool;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::SmallBitmap;
using testing::Unprivileged;
using testing::WriteBytes;

// Every file of a directory with its content.
using Files = std::map<std::string, std::vector<uint8_t>>;
Files FilesIn(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename()] = ReadBytes(e.path());
  return files;
}

// The member that the insertion makes of the small bitmap without options, and the image
// that holds it.
std::vector<uint8_t> LogoMember() {
  return PackWithBiostool(testing::LogoDataOf(SmallBitmap(), 0x0000), "LOGO.BMP").bytes;
}
std::vector<uint8_t> ImageWithLogo() {
  return ImageWithMember(LogoMember());
}

std::string InfoLine(const std::string& bios_name) {
  return "The bitmap build-in the " + bios_name +
         " file width=16, hight=8, wb=16, is a 256colors bitmap";
}

// ---------------------------------------------------------------------------------------
// Reads of the BIOS file that fail with EIO once they reach an offset.

const char kBios[] = "board.rom";

ProcessResult RunWithReadFault(const std::vector<std::string>& args, const fs::path& cwd,
                               const std::string& input, const fs::path& faulty,
                               std::optional<uint64_t> after) {
  ProcessOptions o;
  o.cwd = cwd;
  o.stdin_data = input;
  o.argv0 = "bioslogo";
  if (after) {
    o.env = {"LD_PRELOAD=" + std::string(BIOSLOGO_READ_FAULT_SHIM),
             "BIOSLOGO_READ_FAULT_PATH=" + faulty.string(),
             "BIOSLOGO_READ_FAULT_AFTER=" + std::to_string(*after),
             // The sanitizer runtime wants to be the first library; the preloaded one is.
             "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
  }
  return testing::RunProcess(testing::BioslogoBinary(), args, o);
}

TEST(ReadFaults, ABiosFileThatCannotBeReadEndsTheRunAsAFailure) {
  const std::vector<uint8_t> plain = ImageWithoutLogo();
  const std::vector<uint8_t> with_logo = ImageWithLogo();
  const uint64_t logo_end = kChainEnd + LogoMember().size();  // the byte after the logo
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> args;
    std::string input;                 // the preview's key and the answer of /g
    std::vector<uint64_t> fail_after;  // the offsets of the failing reads tried
  };
  const std::vector<Case> cases = {
      {"insertion",
       plain,
       {kBios, "logo.bmp", "/a3"},
       "",
       {0, 0x20, kChainEnd + 0x40, plain.size() - 1}},
      {"clear", with_logo, {kBios, "/c"}, "", {0x20, kChainEnd + 0x40, with_logo.size() - 1}},
      {"get", with_logo, {kBios, "logo.bmp", "/g"}, "xy", {0x20, kChainEnd + 0x40, logo_end}},
  };
  for (const Case& c : cases) {
    auto prepare = [&](const ScratchDir& dir) {
      WriteBytes(dir / kBios, c.image);
      WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
    };
    // Without a fault, and with one past the last byte, the run succeeds alike: the
    // preloaded library changes nothing else.
    ScratchDir clean;
    prepare(clean);
    const ProcessResult normal = RunWithReadFault(c.args, clean.path(), c.input, {}, {});
    ASSERT_EQ(normal.exit_code, 0) << c.what << "\n" << normal.out;
    const Files normal_files = FilesIn(clean.path());
    {
      ScratchDir dir;
      prepare(dir);
      ProcessResult r = RunWithReadFault(c.args, dir.path(), c.input, dir / kBios, c.image.size());
      EXPECT_EQ(r.out, normal.out) << c.what;
      EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
      EXPECT_EQ(FilesIn(dir.path()), normal_files) << c.what;
    }
    for (uint64_t after : c.fail_after) {
      const std::string what = std::string(c.what) + ", reads failing from " +
                               std::to_string(after) + " of " + std::to_string(c.image.size());
      ScratchDir dir;
      prepare(dir);
      const Files before = FilesIn(dir.path());
      ProcessResult r = RunWithReadFault(c.args, dir.path(), c.input, dir / kBios, after);
      EXPECT_EQ(r.exit_code, 1) << what << "\nout: " << r.out << "\nerr: " << r.err;
      // The message's wording is the run's; it names the file.
      EXPECT_NE(r.out.find(kBios), std::string::npos) << what << "\nout: " << r.out;
      EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << what;
      // The BIOS file and the bitmap as they were, and no temporary file.
      EXPECT_EQ(FilesIn(dir.path()), before) << what << "\nout: " << r.out;
    }
  }
}

// Runs bioslogo in `dir` with the preloaded library failing the opening, in `mode`, of the
// run's temporary files (their names start with "bl").
ProcessResult RunWithOpenFault(const ScratchDir& dir, const std::vector<std::string>& args,
                               const std::string& mode) {
  ProcessOptions o;
  o.cwd = dir.path();
  o.argv0 = "bioslogo";
  o.env = {"LD_PRELOAD=" + std::string(BIOSLOGO_READ_FAULT_SHIM), "BIOSLOGO_OPEN_FAULT_PREFIX=bl",
           "BIOSLOGO_OPEN_FAULT_MODE=" + mode,
           "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
  return testing::RunProcess(testing::BioslogoBinary(), args, o);
}

// ---------------------------------------------------------------------------------------
// The logo data that the insertion makes cannot be read back for the packing (the preloaded
// library fails the opening of the run's temporary files for reading, "rb"): an empty member
// would wipe the old logo, so the run names the file and ends as a failure, changing nothing.

TEST(ReadFaults, LogoDataThatCannotBeReadBackEndsTheInsertionAsAFailure) {
  for (const bool old_logo : {false, true}) {
    SCOPED_TRACE(old_logo ? "an old logo in the image" : "no logo in the image");
    ScratchDir dir;
    WriteBytes(dir / kBios, old_logo ? ImageWithLogo() : ImageWithoutLogo());
    WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
    const Files before = FilesIn(dir.path());
    ProcessResult r = RunWithOpenFault(dir, {kBios, "logo.bmp"}, "rb");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // Nothing was packed: no "Adding" line and no success.
    EXPECT_EQ(r.out, kBanner + CheckingLine("logo.bmp"));
    // The temporary logo data file is named as the run made it in the current directory.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Can't open \\./bl[A-Za-z0-9]{6}\n"))) << r.err;
    EXPECT_EQ(FilesIn(dir.path()), before);
  }
}

// The run's temporary files that cannot be created ("w+b") or opened again for an update
// ("r+b"), the preloaded library failing their opening in that mode: the file is named, the
// run ends as a failure, and nothing is changed.
TEST(ReadFaults, TemporaryFilesThatCannotBeOpenedEndTheRunAsAFailure) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> args;
    const char* mode;
    std::string out;  // after the banner; TEMP stands for the temporary file's name
  };
  const std::vector<Case> cases = {
      {"insertion: the logo data cannot be created",
       ImageWithoutLogo(),
       {kBios, "logo.bmp"},
       "w+b",
       CheckingLine("logo.bmp") + "Not open file TEMP"},
      {"insertion: the logo data cannot be stamped",
       ImageWithoutLogo(),
       {kBios, "logo.bmp"},
       "r+b",
       CheckingLine("logo.bmp") + "Not open file TEMP\n"},
      {"clear: the working copy cannot be created",
       ImageWithLogo(),
       {kBios, "/c"},
       "w+b",
       "Not open file TEMP\n\n" + testing::kUsage},
      {"clear: the working copy cannot be opened again",
       ImageWithLogo(),
       {kBios, "/c"},
       "r+b",
       "Not open file TEMP\n\n" + testing::kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / kBios, c.image);
    WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
    const Files before = FilesIn(dir.path());
    ProcessResult r = RunWithOpenFault(dir, c.args, c.mode);
    EXPECT_EQ(std::regex_replace(r.out, std::regex(R"(\./bl[A-Za-z0-9]{6})"), "TEMP"),
              kBanner + c.out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(FilesIn(dir.path()), before);
  }
}

// ---------------------------------------------------------------------------------------
// Esc in the preview of /d and /g: the run ends, and the information line stands on the
// terminal's normal screen after the alternate one is gone.

TEST(TerminalPreview, EscLeavesTheInformationLineOnTheNormalScreen) {
  const std::optional<fs::path> tmux = testing::pane::FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  const std::vector<uint8_t> image = ImageWithLogo();
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"display", {"/d", kBios}},
      {"get", {kBios, "logo.bmp", "/g"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / kBios, image);
    WriteBytes(dir / "logo.bmp", {1, 2, 3});
    std::string command = "printf 'before the run\\n'; " +
                          testing::pane::ShellQuoted(testing::BioslogoBinary().string());
    for (const std::string& a : c.args) command += " " + testing::pane::ShellQuoted(a);
    command += "; echo \"run ended with $?\"; exec sleep 600";
    testing::pane::TmuxSession session(*tmux, dir.path(), command, 120, 30);
    ASSERT_TRUE(session.started()) << c.what;
    ASSERT_TRUE(testing::pane::Eventually([&] {
      return session.AlternateScreen() && session.RawKeys();
    })) << c.what
        << ": the preview did not wait for a key\n"
        << session.Text();
    session.SendKeys("Escape");
    std::string screen;
    ASSERT_TRUE(testing::pane::Eventually([&] {
      screen = session.Text();
      return screen.find("run ended with") != std::string::npos;
    })) << c.what
        << ": the run did not end after Esc\n"
        << session.Text();
    EXPECT_FALSE(session.AlternateScreen()) << c.what;
    EXPECT_EQ(
        screen.rfind("before the run\n" + kBanner + InfoLine(kBios) + "\nrun ended with 0\n", 0),
        0u)
        << c.what << "\n"
        << screen;
    EXPECT_EQ(FilesIn(dir.path()), (Files{{kBios, image}, {"logo.bmp", {1, 2, 3}}})) << c.what;
  }
}

// ---------------------------------------------------------------------------------------
// Files that the user running the program may not replace.

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

ProcessResult RunAs(const Unprivileged& user, const std::vector<std::string>& args,
                    const fs::path& cwd, const std::string& input = "") {
  return testing::RunAs(user, testing::BioslogoBinary(), args, cwd, input, "bioslogo");
}

// A file of another user with its owner's write bit set, in a directory the user may
// write: the file is left alone, with the reason.
TEST(Permissions, AFileOfAnotherUserIsNotReplaced) {
  const Unprivileged user = testing::FindUnprivileged();
  if (!user.missing.empty()) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(user.missing);
  if (user.prefix.empty()) {
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(
        "a file of another user needs root to make: runs when the tests run as root");
  }
  const std::vector<uint8_t> with_logo = ImageWithLogo();
  const std::string refused = "(it is not writable: Permission denied); it is unchanged.\n";
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> args;
    const char* foreign;  // the file that stays root's
    std::string input;
    std::string out_after_banner;
  };
  const std::vector<Case> cases = {
      {
          "insertion",
          ImageWithoutLogo(),
          {kBios, "logo.bmp"},
          kBios,
          "",
          CheckingLine("logo.bmp") + "Adding logo.bmp ",  // then the ratio
      },
      {"clear", with_logo, {kBios, "/c"}, kBios, "", ""},
      {"get",
       with_logo,
       {kBios, "logo.bmp", "/g"},
       "logo.bmp",
       "xy",
       "Overwrite LOGO.BMP (Yes/No/All)?y\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / kBios, c.image);
    WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
    testing::HandOver(dir, user);
    ASSERT_EQ(chown((dir / c.foreign).c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((dir / c.foreign).c_str(), 0644), 0);
    const Files before = FilesIn(dir.path());
    ProcessResult r = RunAs(user, c.args, dir.path(), c.input);
    const std::string tail = "Could not replace " + std::string(c.foreign) + " " + refused;
    EXPECT_EQ(r.out.rfind(kBanner + c.out_after_banner, 0), 0u) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.out.size() >= tail.size() && r.out.substr(r.out.size() - tail.size()) == tail)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(FilesIn(dir.path()), before) << c.what;
    EXPECT_EQ(ModeOf(dir / c.foreign), 0644u) << c.what;
  }
}

}  // namespace
}  // namespace bioslogo
