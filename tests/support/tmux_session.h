// A program on a real terminal: a tmux server of its own (a private socket, no
// configuration) with one detached session of a fixed size, ended with the object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo::testing {

// The tmux program, or empty when it is not installed.
std::string FindTmux();

class TmuxSession {
 public:
  // Starts `command` (a shell command) in a session of `width` x `height` cells in `cwd`.
  TmuxSession(const std::string& tmux, int width, int height, const fs::path& cwd,
              const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  ProcessResult Tmux(std::vector<std::string> args) const;
  // The screen that the pane shows now (the alternate one while it is on), wrapped lines
  // joined, trailing blanks cut.
  std::string Screen() const;
  bool AlternateScreen() const;
  // Whether the pane's terminal is in raw key mode (no canonical input).
  bool RawKeys() const;
  void SendKeys(const std::string& key) const;

 private:
  std::string Show(const std::string& format) const;
  std::string tmux_;
  std::string socket_;
  bool started_ = false;
};

// Polls `condition` until it holds, for at most half a minute.
bool Eventually(const std::function<bool()>& condition);

// Single quotes around `text` for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace bioslogo::testing
