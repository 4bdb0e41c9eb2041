// One input of the encoder fuzz target, shared with the regression replay: any input is
// packed without a fault, the counters describe it, and (for inputs that fit one block) the
// buffered items rebuild the input exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"

namespace bioslogo::fuzz {

inline std::vector<uint8_t> RebuildFromItems(const BlockWriter& w) {
  std::vector<uint8_t> out;
  unsigned at = 0;
  while (at < w.write_pos) {
    const unsigned flags = w.items[at++];
    for (unsigned bit = 0x80; bit != 0 && at < w.write_pos; bit >>= 1) {
      if ((flags & bit) == 0) {
        out.push_back(w.items[at++]);
        continue;
      }
      const unsigned length = w.items[at] + 3u;
      const unsigned distance = ((unsigned{w.items[at + 1]} << 8) | w.items[at + 2]) + 1u;
      at += 3;
      if (distance > out.size() || distance > 8191) std::abort();
      for (unsigned k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    }
  }
  return out;
}

inline void FuzzLh5Encoder(Lh5Encoder& encoder, const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> output(size + 64);
  FILE* in =
      input.empty() ? std::fopen("/dev/null", "rb") : fmemopen(input.data(), input.size(), "rb");
  FILE* out = fmemopen(output.data(), output.size(), "wb");
  if (in == nullptr || out == nullptr) std::abort();
  encoder.counters = PackCounters{};
  Lh5Encode(encoder, in, out);
  std::fclose(in);
  std::fclose(out);

  const PackCounters& c = encoder.counters;
  if (c.original_size != size) std::abort();
  if (c.crc != lzh::Crc16Update(0, data, size)) std::abort();
  if (c.packed_size > c.original_size) std::abort();
  if (!c.unpackable && c.packed_size == 0) std::abort();
  // Up to 4096 bytes make at most 4096 items: one block, still in the buffer.
  if (size <= 4096) {
    if (RebuildFromItems(encoder.blocks) != input) std::abort();
  }
}

}  // namespace bioslogo::fuzz
