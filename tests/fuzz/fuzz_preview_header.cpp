// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the preview over arbitrary logo data on a memory screen.
#include <cstdint>

#include "fuzz/fuzz_preview_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzPreviewHeader(data, size);
  return 0;
}
