// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace bioslogo::testing {

// For a user other than root `prefix` stays empty, which tells HandOver and RunAs to do nothing
// special. `missing` has to be looked at first: when it is set, `prefix` is empty too, although
// the process is root.
Unprivileged FindUnprivileged() {
  Unprivileged u;
  if (geteuid() != 0) {
    u.uid = geteuid();
    u.gid = getegid();
    return u;
  }
  const passwd* pw = getpwnam("nobody");
  const group* gr = getgrnam("nogroup");
  if (!fs::exists("/usr/bin/setpriv") || pw == nullptr || gr == nullptr) {
    u.missing = "running as root without setpriv, user nobody or group nogroup";
    return u;
  }
  u.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  u.uid = pw->pw_uid;
  u.gid = gr->gr_gid;
  return u;
}

void HandOver(const ScratchDir& dir, const Unprivileged& user) {
  // mkdtemp makes the directory with mode 0700, which would keep another user out.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (user.prefix.empty()) return;
  ASSERT_EQ(lchown(dir.path().c_str(), user.uid, user.gid), 0);
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    // lchown changes a symbolic link itself, not the file it points to.
    ASSERT_EQ(lchown(e.path().c_str(), user.uid, user.gid), 0) << e.path();
  }
}

ProcessResult RunAs(const Unprivileged& user, const fs::path& binary,
                    const std::vector<std::string>& args, const fs::path& cwd,
                    const std::string& input, const std::string& argv0) {
  ProcessOptions o;
  o.cwd = cwd;
  o.stdin_data = input;
  if (user.prefix.empty()) {
    o.argv0 = argv0;
    return RunProcess(binary, args, o);
  }
  // setpriv becomes the program that is started and the binary its argument, so `argv0` has no
  // effect on this path.
  std::vector<std::string> argv(user.prefix.begin() + 1, user.prefix.end());
  argv.push_back(binary.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(user.prefix[0], argv, o);
}

void RunUnprivileged(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  const passwd* pw = getpwnam("nobody");
  const group* gr = getgrnam("nogroup");
  ASSERT_NE(pw, nullptr) << "running as root without the user nobody";
  const gid_t gid = gr != nullptr ? gr->gr_gid : pw->pw_gid;
  const uid_t uid = pw->pw_uid;
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The groups are given up before the user id, because without root they could no longer be
  // changed. Setting the real, effective and saved ids leaves no way back to root.
  if (pid == 0) {
    // The body comes back to the directory it started in, which nobody may not enter.
    if (chdir("/") != 0 || setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0 || geteuid() == 0) {
      std::fputs("could not give up root in the child\n", stdout);
      std::fflush(stdout);
      _exit(2);
    }
    body();
    std::fflush(stdout);
    // The child's gtest results live in its own copy of memory, so the exit status carries them to
    // the parent. _exit keeps the child from going on with the remaining tests.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(passed) << "the check as nobody failed (its messages are above); status " << status;
}

}  // namespace bioslogo::testing
