/*
 * Runs a command in a detached tmux session and lets a test look at its screen and type into it.
 * Every tmux call of a session goes through Tmux, which adds the private socket that the
 * constructor chose. The command runs on its own after the constructor returns, so a test checks
 * started() and then polls with Eventually. The destructor ends the server.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace bioslogo::testing {

std::string FindTmux() {
  for (const char* p : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

TmuxSession::TmuxSession(const std::string& tmux, int width, int height, const fs::path& cwd,
                         const std::string& command)
    : tmux_(tmux) {
  // A socket per session: a server that was just killed may still hold its socket.
  static int serial = 0;
  // Must be set before the first Tmux call, which reads it.
  socket_ = "bioslogo-session-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  started_ = Tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(width), "-y",
                   std::to_string(height), "-c", cwd.string(), command})
                 .exit_code == 0;
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

ProcessResult TmuxSession::Tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
  return RunProcess(tmux_, args);
}

std::string TmuxSession::Show(const std::string& format) const {
  std::string out = Tmux({"display-message", "-p", "-t", "main", format}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxSession::Screen() const {
  return Tmux({"capture-pane", "-p", "-J", "-t", "main"}).out;
}

bool TmuxSession::AlternateScreen() const {
  return Show("#{alternate_on}") == "1";
}

// stty prints "-icanon" when canonical input is off; a failed stty prints nothing to match and
// gives false.
bool TmuxSession::RawKeys() const {
  const std::string settings = RunProcess("/bin/stty", {"-a", "-F", Show("#{pane_tty}")}).out;
  return std::regex_search(settings, std::regex(R"((^|\s)-icanon(\s|$))"));
}

void TmuxSession::SendKeys(const std::string& key) const {
  Tmux({"send-keys", "-t", "main", key});
}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the final sleep, so that a condition met during it still counts.
  return condition();
}

// A quote closes the word, is added escaped and opens it again; empty text gives '', still one
// word.
std::string ShellQuoted(const std::string& text) {
  std::string q = "'";
  for (char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

}  // namespace bioslogo::testing
