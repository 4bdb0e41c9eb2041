// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the bitmap check, the RLE8 expansion and the conversion into logo data, on
// the bytes of any file.
#include <cstdint>

#include "fuzz/fuzz_bitmap_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzBitmapCheck(data, size);
  return 0;
}
