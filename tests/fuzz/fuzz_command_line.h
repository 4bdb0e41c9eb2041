// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the command-line fuzz target, shared with the regression replay: the input
// split at NUL bytes is the argument vector after "bioslogo". An accepted command names a
// file, selects at most one of get, display and clear and has a valid placement index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classic/options.h"
#include "classic/run_end.h"

namespace bioslogo::fuzz {

using namespace classic;  // NOLINT(google-build-using-namespace)

inline void FuzzCommandLine(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"bioslogo"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunStep<RunOptions> parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data());
  if (!parsed) {
    if (parsed.stop().exit_code != 0 && parsed.stop().exit_code != 1) __builtin_trap();
    return;
  }
  const RunOptions& options = *parsed;
  if (options.bios_name.empty() && options.bmp_name.empty()) __builtin_trap();
  if (int(options.get) + int(options.display) + int(options.clear) > 1) __builtin_trap();
  if (options.placement_index < 0 || options.placement_index >= kPlacementCount) __builtin_trap();
}

}  // namespace bioslogo::fuzz
