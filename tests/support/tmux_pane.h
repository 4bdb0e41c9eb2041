// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal for the tests: a tmux server of its own on a private socket (no configuration),
// one detached session of a fixed size in it, what its pane shows and how its terminal is set;
// the server ends with the object.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo::testing::pane {

// The tmux binary, when it is installed.
std::optional<fs::path> FindTmux();

// Polls `condition` every 50 ms, up to a generous bound; true once it holds.
bool Eventually(const std::function<bool()>& condition);

class TmuxSession {
 public:
  // Starts the session: `command` runs in a pane of `columns` x `rows` cells in `cwd`.
  // started() tells whether tmux took it.
  TmuxSession(const fs::path& tmux, const fs::path& cwd, const std::string& command,
              int columns = 100, int rows = 30);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  ProcessResult Run(const std::vector<std::string>& args) const;
  // A format of display-message for the pane ("#{alternate_on}"), without its line end.
  std::string Show(const std::string& format) const;
  // The pane's text, wrapped lines joined, blanks at line ends dropped.
  std::string Text() const;
  // The pane as tmux keeps it: text with the escape sequences of its colours and attributes.
  std::string TextWithAttributes() const;
  // Whether the pane shows its alternate screen now.
  bool AlternateScreen() const;
  // Whether the pane's terminal is in raw key mode (no canonical input).
  bool RawKeys() const;
  void SendKeys(const std::string& keys) const;

 private:
  fs::path tmux_;
  std::string socket_;
  bool started_ = false;
};

// The cells of a pane captured with its attributes that show something: a character other
// than a blank, or a blank with a colour or reverse video behind it. One string of '#'
// (shown) and '.' per line.
std::vector<std::string> PaintedCells(const std::string& text_with_attributes);

// A shell word that stands for `text` exactly.
std::string ShellQuoted(const std::string& text);

}  // namespace bioslogo::testing::pane
