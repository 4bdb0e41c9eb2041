// The preview on a real terminal: biostool view inside a tmux pane shows the logo on the
// alternate screen, waits for a key, and leaves the text that stood there before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/terminal_surface.h"
#include "support/logo_data_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

// Asks the shell, so the PATH of the test run decides which tmux is used. An empty string means
// that none was found, and the test then takes its skip branch.
std::string FindTmux() {
  ProcessResult r = RunProcess("/bin/sh", {"-c", "command -v tmux"});
  if (r.exit_code != 0 || r.out.empty()) return "";
  // The shell ends the path with a line end, which must not become part of the program name.
  return r.out.substr(0, r.out.find('\n'));
}

// A tmux server of its own, ended with the test.
class TmuxServer {
 public:
  // The process id in the socket name keeps test processes that run at the same time on separate
  // servers. Nothing is started yet; the first `new-session` does that.
  explicit TmuxServer(std::string tmux)
      : tmux_(std::move(tmux)), socket_("bioslogo-test-" + std::to_string(getpid())) {}
  // Runs also when an ASSERT leaves the test early, so the pane's long sleep does not outlive it.
  ~TmuxServer() { Run({"kill-server"}); }
  ProcessResult Run(std::vector<std::string> args) const {
    // These options belong to tmux itself and must come before the command word. The empty
    // configuration file keeps the user's own settings out of the test.
    args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
    return RunProcess(tmux_, args);
  }
  std::string Screen() const { return Run({"capture-pane", "-p", "-t", "view"}).out; }
  bool AlternateScreen() const {
    // tmux prints 1 and a line end while the pane is on the alternate screen; other output, such
    // as that of a failed call, counts as no.
    return Run({"display-message", "-p", "-t", "view", "#{alternate_on}"}).out == "1\n";
  }

 private:
  std::string tmux_;
  std::string socket_;
};

// Polls `condition` for up to a generous bound.
bool Eventually(const std::function<bool()>& condition) {
  // 600 tries with 50 ms between them give about 30 seconds, plus the time the condition itself
  // takes.
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool HasVisibleText(const std::string& screen) {
  return screen.find_first_not_of(" \n") != std::string::npos;
}

TEST(TerminalSurfaceTest, ViewDrawsOnTheAlternateScreenAndLeavesTheTextBefore) {
  std::string tmux = FindTmux();
  if (tmux.empty())
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  ScratchDir dir;
  LogoRecipe recipe;
  recipe.placement = 0x0041;
  WriteBytes(dir / "logo.dat", BuildLogoData(recipe));
  // The final sleep keeps the pane alive after the view has ended; without it the session would
  // close and its screen could not be captured.
  std::string script = "printf 'text that stood there before\\n'\n'" + BiostoolBinary().string() +
                       "' view logo.dat BIOS.BIN\necho \"view ended with $?\"\nexec sleep 600\n";
  WriteBytes(dir / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));

  TmuxServer server(tmux);
  ProcessResult started = server.Run({"new-session", "-d", "-s", "view", "-x", "100", "-y", "30",
                                      "-c", dir.path().string(), "sh ./run.sh"});
  ASSERT_EQ(started.exit_code, 0) << started.err;

  ASSERT_TRUE(Eventually([&] { return server.AlternateScreen(); }))
      << "the preview never switched to the alternate screen:\n"
      << server.Screen();
  // The frame is drawn before the key is read.
  std::string shown;
  ASSERT_TRUE(Eventually([&] {
    shown = server.Screen();
    return HasVisibleText(shown);
  })) << "nothing was drawn on the alternate screen";
  EXPECT_EQ(shown.find("text that stood there before"), std::string::npos);

  server.Run({"send-keys", "-t", "view", "x"});
  std::string after;
  ASSERT_TRUE(Eventually([&] {
    after = server.Screen();
    return after.find("view ended with 0") != std::string::npos;
  })) << "the view did not end after the key:\n"
      << server.Screen();
  EXPECT_FALSE(server.AlternateScreen());
  // Searching backwards from position 0 can match only at the very start, so the old text must be
  // the first line again.
  EXPECT_EQ(after.rfind("text that stood there before\n", 0), 0u) << after;
}

TEST(TerminalSurfaceTest, RendersAFrameForTheTerminalInTheEnvironment) {
  std::vector<uint8_t> rgb(640 * 480 * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;  // all red
  std::string text = app::RenderForTerminal(rgb, 40, 12);
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(app::RenderForTerminal({}, 40, 12).empty());
}

}  // namespace
}  // namespace bioslogo::testing
