// Fuzz target of the encoder: any input is packed without a fault, the counters describe
// it, and (for inputs that fit one block) the buffered items rebuild the input exactly.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/console.h"
#include "fuzz/fuzz_lh5_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = std::fopen("/dev/null", "w");
  bioslogo::SetConsoleStreams(quiet, quiet);
  static auto encoder = std::make_unique<bioslogo::Lh5Encoder>();
  bioslogo::fuzz::FuzzLh5Encoder(*encoder, data, size);
  return 0;
}
