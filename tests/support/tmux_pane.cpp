// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

namespace bioslogo::testing::pane {

// Looks at fixed places without consulting PATH; the first executable one wins.
std::optional<fs::path> FindTmux() {
  for (const char* p : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (access(p, X_OK) == 0) return fs::path(p);
  }
  return std::nullopt;
}

// 600 tries with 50 ms between them make about 30 seconds, plus the time that `condition` itself
// takes.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

namespace {

// Each server gets a socket of its own: a server that was just killed may still hold its
// socket while the next one starts.
std::string NewSocketName() {
  // The process id keeps test programs that run at the same time apart, the counter the sessions
  // within one program.
  static int serial = 0;
  return "bioslogo-session-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

constexpr char kSession[] = "term";

}  // namespace

// Run needs tmux_ and socket_, which the initializer list has set by then. A detached new-session
// returns without waiting for `command` to finish or print, so what the pane shows has to be
// polled for.
TmuxSession::TmuxSession(const fs::path& tmux, const fs::path& cwd, const std::string& command,
                         int columns, int rows)
    : tmux_(tmux), socket_(NewSocketName()) {
  ProcessResult r = Run({"new-session", "-d", "-s", kSession, "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-c", cwd.string(), command});
  started_ = r.exit_code == 0;
  // The whole window is the pane: no status line takes a row.
  if (started_) Run({"set-option", "-t", kSession, "status", "off"});
}

// Reaches just the server on this object's socket. If the session never started, the command fails
// and its result is dropped.
TmuxSession::~TmuxSession() {
  Run({"kill-server"});
}

// The socket and configuration options belong to tmux itself and must stand before the subcommand.
// /dev/null as configuration keeps the user's own settings out.
ProcessResult TmuxSession::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(tmux_, argv);
}

// The line end is cut so that callers can compare the value directly, as AlternateScreen does with
// "1", or use it as a path, as RawKeys does.
std::string TmuxSession::Show(const std::string& format) const {
  std::string out = Run({"display-message", "-p", "-t", kSession, format}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxSession::Text() const {
  return Run({"capture-pane", "-p", "-J", "-t", kSession}).out;
}

// Without -J a wrapped line stays split, so each line of the result is one row of the pane, which
// is what PaintedCells counts.
std::string TmuxSession::TextWithAttributes() const {
  return Run({"capture-pane", "-p", "-e", "-t", kSession}).out;
}

bool TmuxSession::AlternateScreen() const {
  return Show("#{alternate_on}") == "1";
}

// Asks tmux for the pane's terminal device and stty for its settings. A leading minus means off,
// so "-icanon" as a whole word is raw mode and plain "icanon" does not match. If stty fails, its
// empty output gives false.
bool TmuxSession::RawKeys() const {
  const std::string settings = RunProcess("/bin/stty", {"-a", "-F", Show("#{pane_tty}")}).out;
  return std::regex_search(settings, std::regex(R"((^|\s)-icanon(\s|$))"));
}

// tmux takes the argument as a key name when it knows one, such as Enter, and otherwise types its
// characters.
void TmuxSession::SendKeys(const std::string& keys) const {
  Run({"send-keys", "-t", kSession, keys});
}

namespace {

// The attributes that decide whether a blank shows: a background colour, reverse video.
struct CellLook {
  bool background = false;
  bool reverse = false;
};

// Applies one select-graphic-rendition sequence's parameters.
void ApplyGraphicRendition(const std::string& parameters, CellLook& look) {
  std::vector<int> codes;
  size_t start = 0;
  for (;;) {
    size_t end = parameters.find_first_of(";:", start);
    std::string part = parameters.substr(start, end == std::string::npos ? end : end - start);
    codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      look = CellLook{};
    } else if (c == 7) {
      look.reverse = true;
    } else if (c == 27) {
      look.reverse = false;
    } else if (c == 49) {
      look.background = false;
    } else if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107)) {
      look.background = true;
    } else if (c == 38 || c == 48) {
      // A foreground colour changes nothing here, but its arguments must be skipped as well: in
      // "38;5;7" the 7 is a colour number and would otherwise switch on reverse video.
      if (c == 48) look.background = true;
      // 5;n or 2;r;g;b follow.
      if (i + 1 < codes.size()) i += codes[i + 1] == 5 ? 2u : 4u;
    }
  }
}

}  // namespace

// Walks the text once, with `look` carried from cell to cell and across line ends until a sequence
// changes it. An "a", a plain blank, ESC[44m, a blank, ESC[0m and a blank give "#.#.".
std::vector<std::string> PaintedCells(const std::string& text) {
  std::vector<std::string> lines(1);
  CellLook look;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == 0x1b && at + 1 < text.size() && text[at + 1] == '[') {
      size_t end = at + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      // Other control sequences are stepped over without making a cell. An unfinished one runs to
      // the end of the text and ends the loop.
      if (end < text.size() && text[end] == 'm') {
        ApplyGraphicRendition(text.substr(at + 2, end - at - 2), look);
      }
      at = end + 1;
    } else if (c == 0x1b) {
      at += 2;  // another escape: a character set choice
    } else if (c == '\n') {
      lines.emplace_back();
      ++at;
    } else {
      // One cell for each character; a character's continuation bytes follow it.
      lines.back() += (c != ' ' || look.background || look.reverse) ? '#' : '.';
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
  }
  // A line end after the last row opens an empty line that is no row. Empty input gives no lines
  // at all.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Nothing is special inside single quotes except the quote itself, so each one closes the word,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace bioslogo::testing::pane
