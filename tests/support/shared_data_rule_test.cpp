// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of the tests that need the shared reference data: skipped with a message on a
// developer's machine when ../shared (or the file they need in it) is absent, a failure under
// CI=true. The probes below stand for such tests; they are disabled so that they only run
// when this test starts the test program for them, with another folder as ../shared.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

TEST(SharedDataRule, DISABLED_ProbeOfTheFolder) {
  BIOSLOGO_REQUIRE_SHARED();
}

TEST(SharedDataRule, DISABLED_ProbeOfAFile) {
  BIOSLOGO_REQUIRE_SHARED_FILE(fs::path("corpus/bmp/probe.bmp"));
}

TEST(SharedDataRule, SkipsOnADeveloperMachineAndFailsUnderCi) {
  ScratchDir dir;
  fs::create_directories(dir / "data" / "corpus" / "bmp");
  const struct {
    const char* probe;
    const char* shared;  // the folder that stands for ../shared, inside the scratch folder
    const char* ci;
    int exit_code;
    const char* verdict;
    const char* why;
  } cases[] = {
      {"ProbeOfTheFolder", "none", "", 0, "[  SKIPPED ]", "../shared is absent"},
      {"ProbeOfTheFolder", "none", "false", 0, "[  SKIPPED ]", "../shared is absent"},
      {"ProbeOfTheFolder", "none", "true", 1, "[  FAILED  ]", "../shared is absent"},
      {"ProbeOfTheFolder", "data", "true", 0, "[       OK ]", ""},
      {"ProbeOfAFile", "data", "", 0, "[  SKIPPED ]", "corpus/bmp/probe.bmp is absent"},
      {"ProbeOfAFile", "data", "true", 1, "[  FAILED  ]", "corpus/bmp/probe.bmp is absent"},
      {"ProbeOfAFile", "none", "true", 1, "[  FAILED  ]", "../shared is absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.probe) + " in " + c.shared + ", CI=" + c.ci);
    ProcessOptions options;
    options.env = {std::string("CI=") + c.ci,
                   "BIOSLOGO_TEST_SHARED_DIR=" + (dir / c.shared).string()};
    const std::string name = std::string("SharedDataRule.DISABLED_") + c.probe;
    ProcessResult r =
        RunProcess(fs::read_symlink("/proc/self/exe"),
                   {"--gtest_filter=" + name, "--gtest_also_run_disabled_tests"}, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(c.verdict) + " " + name), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace bioslogo::testing
