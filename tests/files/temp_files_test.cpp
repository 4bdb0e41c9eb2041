// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary-file registry: a file it cannot keep is not left behind, and the signal
// cleanup finds every registered file while the table changes under it.
#include "files/temp_files.h"
#include "classic/run_end.h"
#include "classic/run_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ScratchDir;
namespace fs = testing::fs;

TEST(TempFiles, AFileTheRegistryCannotKeepIsRemovedAndEndsTheRun) {
  ScratchDir dir;
  std::vector<std::string> kept;
  Captured c;
  std::string last;
  // More files than any run makes: at some point the table is full.
  for (int i = 0; i < 1000 && !c.exit_code; ++i) {
    last = (dir / ("t" + std::to_string(i))).string();
    testing::WriteBytes(last, {1});
    c = Capture([&] { OrEndRun(RegisterTempFile(last)); });
    if (!c.exit_code) kept.push_back(last);
  }
  ASSERT_EQ(c.exit_code, 1);
  EXPECT_EQ(c.out, "Too many temporary files, cannot keep " + last + "!\n");
  EXPECT_FALSE(fs::exists(last));
  EXPECT_FALSE(files::IsTempFileRegistered(last));
  for (const std::string& name : kept) EXPECT_TRUE(files::IsTempFileRegistered(name)) << name;
  EndOfRunCleanup();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(TempFiles, ANameLongerThanAnyPathIsNotKept) {
  ScratchDir dir;
  const std::string name = (dir / std::string(5000, 'n')).string();
  Captured c = Capture([&] { OrEndRun(RegisterTempFile(name)); });
  EXPECT_EQ(c.exit_code, 1);
  EXPECT_FALSE(files::IsTempFileRegistered(name));
}

// A child registers and releases names without pause while the parent signals it: the
// handler must find the file that stays registered and end the child by the signal.
TEST(TempFiles, SignalWhileSlotsChange) {
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    const std::string kept = (dir / "kept").string();
    const std::string churn = (dir / "churn").string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      InstallSignalCleanup();
      testing::WriteBytes(kept, {1});
      OrEndRun(RegisterTempFile(kept));
      if (write(ready[1], "r", 1) != 1) _exit(2);
      for (unsigned long i = 0;; ++i) {
        std::string name = churn + std::to_string(i % 7);
        OrEndRun(RegisterTempFile(name));
        files::ForgetTempFile(name);
      }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(20000);  // let the child run its loop a while; the result does not depend on it
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(kept));
  }
}

}  // namespace
}  // namespace bioslogo
