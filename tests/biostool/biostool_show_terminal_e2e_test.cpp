// SPDX-License-Identifier: GPL-3.0-or-later
// biostool on a real terminal (a tmux pane): show gives every image its turn, one below the
// other, and tells an image it cannot show in its turn; pack's progress shows there; a
// picture named - is not read from a terminal.
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace bioslogo::testing {
namespace {
using namespace pane;  // NOLINT

// The image with the sample bitmap as its logo.
Bytes WithLogo() {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  WriteBytes(dir / "logo.bmp", SampleBitmap());
  EXPECT_EQ(RunBiostool({"insert", "bios.bin", "logo.bmp"}, dir.path()).exit_code, 0);
  return ReadBytes(dir / "bios.bin");
}

// The pane's lines (the empty ones below the last dropped) once `command` has run and its
// status line has come.
std::vector<std::string> PaneAfter(const fs::path& tmux, const fs::path& dir,
                                   const std::string& command) {
  TmuxSession session(tmux, dir, command + "; echo \"status $?.\"; exec sleep 600", 100, 50);
  EXPECT_TRUE(session.started());
  std::string text;
  EXPECT_TRUE(Eventually([&] {
    text = session.Text();
    return text.find("status ") != std::string::npos;
  })) << text;
  std::vector<std::string> lines = LinesOf(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

size_t LineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(start, 0) == 0) return i;
  }
  return lines.size();
}

TEST(BiostoolShowTerminal, EveryImageHasItsTurnOneBelowTheOther) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  ScratchDir dir;
  const Bytes image = WithLogo();
  WriteBytes(dir / "a.bin", image);
  WriteBytes(dir / "b.bin", image);
  WriteBytes(dir / "plain.bin", SampleImage());
  const std::vector<std::string> lines =
      PaneAfter(*tmux, dir.path(),
                ShellQuoted(BiostoolBinary().string()) + " show a.bin plain.bin none.bin b.bin");
  const std::string text = [&] {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }();
  const size_t a = LineStarting(lines, "a.bin: 320 x 120, 256 colours, f0 (centre)");
  const size_t plain = LineStarting(lines, "plain.bin: the image has no logo");
  const size_t none = LineStarting(lines, "none.bin: there is no such file");
  const size_t b = LineStarting(lines, "b.bin: 320 x 120, 256 colours, f0 (centre)");
  const size_t status = LineStarting(lines, "status 1.");
  // Each in its turn, and both pictures still on the screen at the end.
  EXPECT_LT(a, plain) << text;
  EXPECT_LT(plain, none) << text;
  EXPECT_LT(none, b) << text;
  EXPECT_LT(b, status) << text;
  // b's picture stands between the failures and its caption, at a readable size.
  EXPECT_GE(b - none, 12u) << text;
  EXPECT_GE(a, 11u) << text;
}

TEST(BiostoolShowTerminal, PackShowsItsProgressOnATerminal) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  ScratchDir dir;
  WriteBytes(dir / "in.bmp", SampleBitmap());
  const std::vector<std::string> lines = PaneAfter(
      *tmux, dir.path(), ShellQuoted(BiostoolBinary().string()) + " pack in.bmp m.lzh LOGO.BMP");
  ASSERT_GE(lines.size(), 3u);
  // The dots (and "17"s) of the packing, then the line of what was packed.
  EXPECT_EQ(lines[0].rfind(".", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find_first_not_of(".17"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("Adding LOGO.BMP  ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "status 0.");
  EXPECT_TRUE(fs::exists(dir / "m.lzh"));
}

// A picture named - comes from standard input, never from a terminal: nothing would come
// but what is typed.
TEST(BiostoolShowTerminal, APictureFromATerminalIsRefused) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  const std::string tool = ShellQuoted(BiostoolBinary().string());
  for (const std::string args : {"insert bios.bin -", "convert - out.bmp"}) {
    SCOPED_TRACE(args);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    const std::vector<std::string> lines = PaneAfter(*tmux, dir.path(), tool + " " + args);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-: standard input is a terminal; pipe the picture in");
    EXPECT_EQ(lines[1], "status 1.");
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

}  // namespace
}  // namespace bioslogo::testing
