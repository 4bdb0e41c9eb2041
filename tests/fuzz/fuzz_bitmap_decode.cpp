// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any file as a Windows bitmap for the conversion's own bitmap decoding.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bitmap_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzBitmapDecode(data, size);
  return 0;
}
