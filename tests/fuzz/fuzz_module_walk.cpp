// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the module walk in read and in insertion mode on arbitrary image bytes, and
// the working copy, all in memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_module_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzModuleWalk(data, size);
  return 0;
}
