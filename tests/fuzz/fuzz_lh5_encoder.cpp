// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the encoder: any input is packed without a fault, the counters describe
// it, the buffered items rebuild small inputs exactly, and members of them unpack again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_lh5_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto encoder = std::make_unique<bioslogo::lzh::Lh5Encoder>();
  bioslogo::fuzz::FuzzLh5Encoder(*encoder, data, size);
  return 0;
}
