// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the engine's operations (inspect, list, render, get, clear, insert) on
// arbitrary image bytes, all in memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzEngine(data, size);
  return 0;
}
