// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that need a user without special privileges: root writes into any directory and
// over any file, so when the tests run as root these checks run as nobody/nogroup instead,
// either as a program under setpriv or as a forked child that gave up root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo::testing {

struct Unprivileged {
  std::vector<std::string> prefix;  // the command that runs a program as the user; empty: as is
  uid_t uid = 0;
  gid_t gid = 0;
  std::string missing;  // why there is no such user (empty when there is one)
};

// The test's own user when it is not root; nobody/nogroup through setpriv when it is.
Unprivileged FindUnprivileged();

// Gives the directory and everything below it to the user, and lets the user into it.
void HandOver(const ScratchDir& dir, const Unprivileged& user);

// `binary` with `args` as the user, in `cwd`, with argv[0] `argv0` (empty: the path).
ProcessResult RunAs(const Unprivileged& user, const fs::path& binary,
                    const std::vector<std::string>& args, const fs::path& cwd,
                    const std::string& input = "", const std::string& argv0 = "");

// Runs `body` (which uses the gtest assertions) as a user without privileges: in this
// process when the test is not root, else in a forked child that drops to nobody/nogroup;
// the child's failures are the test's. The body makes its own scratch directories.
void RunUnprivileged(const std::function<void()>& body);

}  // namespace bioslogo::testing
