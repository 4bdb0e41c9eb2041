// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/regression_replay.h"

#include <algorithm>
#include <cstdio>

#include "terminal/console.h"

namespace bioslogo::testing {

// Collects the regular files under the target's regression directory, sorts them and hands their
// bytes to `one`. The inputs share a single scratch directory, so a file left by one also fails
// the check for those after it.
void ReplayFuzzRegressions(
    const std::string& target,
    const std::function<void(const std::vector<uint8_t>&, const ScratchDir&)>& one) {
  std::vector<fs::path> inputs;
  // With the error code, a missing directory yields no entries and ends in the assertion below
  // instead of an exception.
  std::error_code ec;
  for (const auto& e :
       fs::directory_iterator(SourceDir() / "tests/fuzz/regressions" / target, ec)) {
    if (e.is_regular_file()) inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "tests/fuzz/regressions/" << target << " has no inputs";

  ScratchDir dir;
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  FILE* quiet = std::fopen("/dev/null", "w");
  ASSERT_NE(quiet, nullptr);
  for (const fs::path& input : inputs) {
    std::fprintf(stderr, "replaying %s\n", input.c_str());
    const std::vector<uint8_t> data = ReadBytes(input);
    SetConsoleStreams(quiet, quiet);
    one(data, dir);
    // Detaches `quiet` before the checks and before it is closed.
    SetConsoleStreams(nullptr, nullptr);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{}) << input << " left files behind";
  }
  std::fclose(quiet);
  fs::current_path(saved);
}

}  // namespace bioslogo::testing
