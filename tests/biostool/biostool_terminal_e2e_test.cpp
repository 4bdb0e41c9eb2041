// SPDX-License-Identifier: GPL-3.0-or-later
// biostool insert on a real terminal (a tmux pane): the progress line of a large logo shows
// there and only there (not with --quiet, not into a file, not for a small logo); Ctrl-C
// while the logo is packed leaves every file as it was and no other file behind.
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace bioslogo::testing {
namespace {
using namespace pane;  // NOLINT

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pane's command: it waits for a line, so that the test can set the pane up first.
std::string GatedCommand(const fs::path& control, const std::string& then) {
  return "stty ixon -ixany; echo $$ > " + ShellQuoted((control / "pid").string()) +
         "; read line; " + then;
}

TEST(BiostoolTerminal, ProgressOfALargeLogoOnlyOnATerminal) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  const std::string tool = ShellQuoted(BiostoolBinary().string());
  struct Case {
    const char* what;
    std::string picture;
    std::string options;
    bool progress;
  };
  const std::vector<Case> cases = {
      {"a large logo", "large.bmp", "", true},
      {"--quiet", "large.bmp", " --quiet", false},
      {"standard error into a file", "large.bmp", " 2>err.txt", false},
      {"a small logo", "small.bmp", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir control;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "large.bmp", SmoothBitmap(640, 480).Bytes());
    WriteBytes(dir / "small.bmp", SampleBitmap());
    TmuxSession session(
        *tmux, dir.path(),
        GatedCommand(control.path(), tool + " insert bios.bin " + c.picture + c.options +
                                         "; echo \"status $?.\"; read line"));
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Eventually([&] { return fs::exists(control / "pid"); }));
    const fs::path log = control / "pane.log";
    session.Run({"pipe-pane", "-t", "term", "-o", "cat >> " + ShellQuoted(log.string())});
    session.SendKeys("Enter");
    ASSERT_TRUE(Eventually([&] { return ReadWhole(log).find("status ") != std::string::npos; }))
        << ReadWhole(log);
    const std::string output = ReadWhole(log);
    EXPECT_NE(output.find("status 0."), std::string::npos) << output;
    EXPECT_EQ(output.find("packing the logo: ") != std::string::npos, c.progress) << output;
    if (c.progress) {
      // The line is taken away again once the logo is packed.
      EXPECT_NE(output.find("\r\033[K"), std::string::npos) << output;
      EXPECT_EQ(session.Text().find("packing"), std::string::npos) << session.Text();
    }
    if (c.options.find("err.txt") != std::string::npos) {
      EXPECT_TRUE(fs::exists(dir / "err.txt"));
      EXPECT_EQ(ReadWhole(dir / "err.txt"), "");
    }
    EXPECT_FALSE(ReadBytes(dir / "bios.bin") == SampleImage());
  }
}

// The process's state letter from /proc ('S' sleeping, 'Z' ended), or 0 when it is gone.
char StateOf(pid_t pid) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST(BiostoolTerminal, CtrlCWhileTheLogoIsPackedLeavesNothing) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  const std::string tool = ShellQuoted(BiostoolBinary().string());
  for (const char* options : {"", " --output new.bin"}) {
    SCOPED_TRACE(options);
    ScratchDir dir;
    ScratchDir control;
    const Bytes picture = SmoothBitmap(640, 480).Bytes();
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "large.bmp", picture);
    const std::vector<std::string> before = dir.Entries();
    TmuxSession session(
        *tmux, dir.path(),
        GatedCommand(control.path(), "exec " + tool + " insert bios.bin large.bmp" + options));
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Eventually([&] { return fs::exists(control / "pid"); }));
    const pid_t pid = static_cast<pid_t>(std::stol(ReadWhole(control / "pid")));
    // Output stopped (Ctrl-S): the progress line's first write holds the insertion while
    // the logo is being packed.
    session.SendKeys("C-s");
    session.SendKeys("Enter");
    ASSERT_TRUE(Eventually([&] {
      return ReadWhole("/proc/" + std::to_string(pid) + "/cmdline").find("biostool") !=
                 std::string::npos &&
             StateOf(pid) == 'S';
    }));
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
    session.SendKeys("C-c");
    session.SendKeys("C-q");
    EXPECT_TRUE(Eventually([&] {
      const char state = StateOf(pid);
      return state == 0 || state == 'Z';
    }));
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
    EXPECT_TRUE(ReadBytes(dir / "large.bmp") == picture);
    EXPECT_EQ(dir.Entries(), before);
  }
}

}  // namespace
}  // namespace bioslogo::testing
