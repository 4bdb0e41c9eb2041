// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any file as a picture for the conversion (convert/ on libvips and
// libimagequant), decoded and quantised.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_convert_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzConvertDecode(data, size);
  return 0;
}
