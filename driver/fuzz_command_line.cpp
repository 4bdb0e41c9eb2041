// libFuzzer target: the input split at NUL bytes is the argument vector after "bioslogo".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/options.h"
#include "driver/run_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  bioslogo::SetConsoleStreams(sink, sink);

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
  try {
    bioslogo::RunOptions options =
        bioslogo::ParseCommandLine(static_cast<int>(args.size()), argv.data());
    // An accepted command names a file and selects at most one of get, display and clear.
    if (options.bios_name.empty() && options.bmp_name.empty()) __builtin_trap();
    if (int(options.g) + int(options.d) + int(options.c) > 1) __builtin_trap();
    if (options.placement_index < 0 || options.placement_index >= bioslogo::kPlacementCount)
      __builtin_trap();
  } catch (const bioslogo::RunEnded&) {
  }
  return 0;
}
