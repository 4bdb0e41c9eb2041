// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the input split at NUL bytes is the argument vector after "bioslogo".
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_command_line.h"
#include "terminal/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  bioslogo::terminal::SetConsoleStreams(sink, sink);
  bioslogo::fuzz::FuzzCommandLine(data, size);
  return 0;
}
