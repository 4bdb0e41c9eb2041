// SPDX-License-Identifier: GPL-3.0-or-later
// bioslogo on a real terminal (a tmux pane) against the same runs into a pipe and a file:
// the prompt after a run starts on a line of its own, only on the terminal, and the preview
// stands in the middle of the terminal.
#include <algorithm>
#include <string>
#include <vector>

#include "support/runs_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace bioslogo::testing {
namespace {
using namespace pane;  // NOLINT

// The program as the pane's shell and the pipe runs call it, through a link in `dir`.
constexpr char kProgram[] = "./bioslogo";

void LinkProgram(const ScratchDir& dir) {
  fs::create_symlink(BioslogoBinary(), dir / "bioslogo");
}

std::string DropBlanksAtLineEnds(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool has_end = end != std::string::npos;
    if (!has_end) end = text.size();
    std::string line = text.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (has_end) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string CommandOf(const std::vector<std::string>& args) {
  std::string command = kProgram;
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  return command;
}

struct EndCase {
  std::vector<std::string> args;
  std::string out;  // what the run writes into a pipe
  int exit_code;
};

std::vector<EndCase> EndCases() {
  const std::string usage = UsageText("bioslogo", kProgram);
  return {
      {{"--help"}, usage, 0},
      {{"-h"}, usage, 0},
      {{}, usage, 1},
      {{"bios.bin", "/h"}, usage, 1},
      {{"--version"}, kBanner + kLicenceNotice, 0},
      {{"none.bin", "/d"}, kBanner + "No such NONE.BIN file(s) found \n", 0},
  };
}

TEST(TerminalEndToEnd, PromptStartsOnAFreshLineAfterTheRun) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  for (const EndCase& c : EndCases()) {
    const std::string command = CommandOf(c.args);
    SCOPED_TRACE(command);
    ScratchDir dir;
    LinkProgram(dir);
    TmuxSession pane(*tmux, dir.path(),
                     "printf 'BEFORE\\n'; " + command + "; echo \"[after $?]\"; exec sleep 600");
    ASSERT_TRUE(pane.started());
    std::string shown;
    ASSERT_TRUE(Eventually([&] {
      shown = pane.Text();
      return shown.find("[after ") != std::string::npos;
    })) << "the run did not end:\n"
        << pane.Text();
    // The text stands as the pipe gets it; one line end follows a text that has none.
    const std::string expected =
        DropBlanksAtLineEnds("BEFORE\n" + c.out + (c.out.back() == '\n' ? "" : "\n") + "[after " +
                             std::to_string(c.exit_code) + "]\n");
    EXPECT_EQ(DropBlanksAtLineEnds(shown).substr(0, expected.size()), expected);
  }
}

TEST(TerminalEndToEnd, PipeAndFileGetTheTextAsItIs) {
  for (const EndCase& c : EndCases()) {
    const std::string command = CommandOf(c.args);
    SCOPED_TRACE(command);
    ScratchDir dir;
    LinkProgram(dir);
    ProcessOptions o;
    o.cwd = dir.path();
    o.argv0 = kProgram;
    ProcessResult piped = RunProcess(BioslogoBinary(), c.args, o);
    EXPECT_EQ(piped.out, c.out);
    EXPECT_EQ(piped.exit_code, c.exit_code);

    ProcessOptions in_dir;
    in_dir.cwd = dir.path();
    ProcessResult to_file = RunProcess("/bin/sh", {"-c", command + " > out.txt"}, in_dir);
    EXPECT_EQ(to_file.exit_code, c.exit_code);
    EXPECT_EQ(ReadText(dir / "out.txt"), c.out);
  }
}

// Where the painted cells of a pane lie: the first and last row and column that show
// something; -1 everywhere when none does.
struct Box {
  int top = -1, bottom = -1, left = -1, right = -1;
};

Box PaintedBox(const std::vector<std::string>& cells) {
  Box box;
  for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
    const std::string& line = cells[static_cast<size_t>(row)];
    const size_t first = line.find('#');
    if (first == std::string::npos) continue;
    const int left = static_cast<int>(first);
    const int right = static_cast<int>(line.rfind('#'));
    if (box.top < 0) box.top = row;
    box.bottom = row;
    box.left = box.left < 0 ? left : std::min(box.left, left);
    box.right = std::max(box.right, right);
  }
  return box;
}

TEST(TerminalEndToEnd, PreviewStandsInTheMiddleOfTheTerminal) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  // A logo that fills the screen: the painted cells are the whole drawn frame.
  const std::vector<uint8_t> image =
      ImageWithMember(PackWithBiostool(LogoDataOf(PlainBitmap(640, 480), 0), "LOGO.BMP").bytes);
  struct Case {
    int columns;
    int rows;
  };
  // Wider than the screen's aspect, taller than it, and odd margins.
  const Case cases[] = {{100, 30}, {60, 40}, {91, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    ScratchDir dir;
    LinkProgram(dir);
    WriteBytes(dir / "bios.bin", image);
    TmuxSession pane(*tmux, dir.path(), std::string(kProgram) + " /d bios.bin; exec sleep 600",
                     c.columns, c.rows);
    ASSERT_TRUE(pane.started());
    ASSERT_EQ(pane.Show("#{pane_width} #{pane_height}"),
              std::to_string(c.columns) + " " + std::to_string(c.rows));
    // The frame is drawn while the preview waits for a key; it is complete once two looks
    // in a row agree.
    std::vector<std::string> cells;
    ASSERT_TRUE(Eventually([&] {
      if (pane.Show("#{alternate_on}") != "1") return false;
      std::vector<std::string> now = PaintedCells(pane.TextWithAttributes());
      const bool settled = now == cells && PaintedBox(now).top >= 0;
      cells = now;
      return settled;
    })) << "no frame was drawn:\n"
        << pane.Text();
    const Box box = PaintedBox(cells);
    const int margin_left = box.left;
    const int margin_right = c.columns - 1 - box.right;
    const int margin_top = box.top;
    const int margin_bottom = c.rows - 1 - box.bottom;
    EXPECT_LE(std::abs(margin_left - margin_right), 1) << margin_left << " " << margin_right;
    EXPECT_LE(std::abs(margin_top - margin_bottom), 1) << margin_top << " " << margin_bottom;
    // The frame is scaled to fit: it reaches two opposite edges of the terminal.
    EXPECT_TRUE((margin_left == 0 && margin_right == 0) || (margin_top == 0 && margin_bottom == 0))
        << margin_left << " " << margin_right << " " << margin_top << " " << margin_bottom;
    pane.SendKeys("x");
  }
}

}  // namespace
}  // namespace bioslogo::testing
