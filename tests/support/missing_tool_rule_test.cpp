// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of the tests that need a tool the machine may lack: skipped with its message on
// a developer's machine, a failure under CI=true. The probe below stands for such a test;
// it is disabled so that it only runs when this test starts the test program for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

TEST(MissingToolRule, DISABLED_Probe) {
  BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("the probe tool is not installed");
}

// The test program itself, run on the probe alone with CI set to `ci`.
ProcessResult RunProbe(const std::string& ci) {
  ProcessOptions options;
  options.env = {"CI=" + ci};
  return RunProcess(
      fs::read_symlink("/proc/self/exe"),
      {"--gtest_filter=MissingToolRule.DISABLED_Probe", "--gtest_also_run_disabled_tests"},
      options);
}

TEST(MissingToolRule, SkipsOnADeveloperMachineAndFailsUnderCi) {
  const struct {
    const char* ci;
    int exit_code;
    const char* verdict;
  } cases[] = {
      {"", 0, "[  SKIPPED ] MissingToolRule.DISABLED_Probe"},
      {"false", 0, "[  SKIPPED ] MissingToolRule.DISABLED_Probe"},
      {"true", 1, "[  FAILED  ] MissingToolRule.DISABLED_Probe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("CI=") + c.ci);
    ProcessResult r = RunProbe(c.ci);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(c.verdict), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the probe tool is not installed"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace bioslogo::testing
