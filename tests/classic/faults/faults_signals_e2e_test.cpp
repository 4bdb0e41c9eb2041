// SPDX-License-Identifier: GPL-3.0-or-later
// Fault tests of the real binary: signals during the display's key wait end the run without a
// temporary file left behind and give the terminal back as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "classic/faults/faults_test_support.h"
#include "support/bios_image.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/unprivileged.h"

namespace bioslogo {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = testing::fs;

// Every file below `dir` with its content; directories are listed with a trailing '/'.
using Contents = std::map<std::string, std::vector<uint8_t>>;
using namespace faults_test;  // NOLINT(google-build-using-namespace)

// ---------------------------------------------------------------------------------------
// Signals during the key wait of /d.

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// Polls until `done` holds, for at most 30 seconds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool HoldsTemporaryFile(const ScratchDir& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.rfind("bl", 0) == 0) return true;
  }
  return false;
}

TEST(Faults, SignalDuringTheDisplayWait) {
  const Inserted inserted = InsertedImage();
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", inserted.image);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string binary = testing::BioslogoBinary().string();
    pid_t pid = fork();
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      dup2(input[0], 0);
      close(input[0]);
      close(input[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      execl(binary.c_str(), "bioslogo", "/d", "bios.bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    // The key never comes while the pipe stays open: the logo waits in its temporary file.
    EXPECT_TRUE(WaitFor([&] { return HoldsTemporaryFile(dir); })) << strsignal(sig);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"}) << strsignal(sig);
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), inserted.image);
  }
}

TEST(Faults, SignalDuringTheDisplayWaitRestoresTheTerminal) {
  const std::optional<fs::path> tmux_binary = testing::pane::FindTmux();
  if (!tmux_binary) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed");
  const Inserted inserted = InsertedImage();
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    ScratchDir notes;  // what the pane's shell records: the program's pid, code and stty
    WriteBytes(dir / "bios.bin", inserted.image);
    const std::string n = notes.path().string();
    const std::string inner = "echo $$ > " + Quoted(n + "/pid") + "; exec " +
                              Quoted(testing::BioslogoBinary().string()) + " /d bios.bin";
    const std::string command = "sh -c " + Quoted(inner) + "; echo $? > " + Quoted(n + "/code") +
                                "; stty -a > " + Quoted(n + "/stty") + "; sleep 600";
    testing::pane::TmuxSession tmux(*tmux_binary, dir.path(), command);
    ASSERT_TRUE(tmux.started());
    // The preview shows the logo on the alternate screen and waits for a key in raw mode.
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(notes / "pid") && HoldsTemporaryFile(dir) && tmux.AlternateScreen() &&
             tmux.RawKeys();
    })) << "the preview did not start waiting for a key";
    const pid_t pid = static_cast<pid_t>(std::stol(testing::ReadText(notes / "pid")));
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(notes / "stty") && !testing::ReadText(notes / "stty").empty();
    })) << "the program did not end";
    EXPECT_EQ(testing::ReadText(notes / "code"), std::to_string(128 + sig) + "\n");
    const std::string stty = testing::ReadText(notes / "stty");
    EXPECT_TRUE(std::regex_search(stty, std::regex(R"((^|\s)echo(\s|$))"))) << stty;
    EXPECT_TRUE(std::regex_search(stty, std::regex(R"((^|\s)icanon(\s|$))"))) << stty;
    EXPECT_FALSE(tmux.AlternateScreen());
    const std::string pane = tmux.Text();
    EXPECT_NE(pane.find("bioslogo Version 2.0"), std::string::npos) << pane;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"}) << strsignal(sig);
  }
}

}  // namespace
}  // namespace bioslogo
