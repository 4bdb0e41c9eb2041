// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the frames and payloads that biostool and its picture decoder program
// exchange, read as either side reads them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_decoder_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzDecoderProtocol(data, size);
  return 0;
}
