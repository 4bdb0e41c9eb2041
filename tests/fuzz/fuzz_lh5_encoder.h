// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the encoder fuzz target, shared with the regression replay: any input is
// packed without a fault, the counters describe it, (for inputs that fit one block) the
// buffered items rebuild the input exactly, and (for small inputs) the member file that
// PackMember makes of it unpacks to the input again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/format.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/member_reader.h"
#include "lzh/member_writer.h"

namespace bioslogo::fuzz {

// Inputs up to this size also go through PackMember and back through UnpackMember.
constexpr size_t kLargestRoundTrip = 16u << 10;

inline std::vector<uint8_t> RebuildFromItems(const lzh::BlockWriter& w) {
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

inline void FuzzLh5Encoder(lzh::Lh5Encoder& encoder, const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  // A guard byte behind the output's end: the encoder must never reach it.
  std::vector<uint8_t> output(size + 1, 0xA5);
  if (!lzh::Lh5Encode(encoder, input, std::span(output).first(size))) std::abort();
  if (output[size] != 0xA5) std::abort();

  const lzh::PackCounters& c = encoder.counters;
  if (c.original_size != size && !c.unpackable) std::abort();
  if (c.original_size > size) std::abort();
  if (c.crc != lzh::Crc16Update(0, data, c.original_size)) std::abort();
  if (c.packed_size > c.original_size) std::abort();
  if (!c.unpackable && c.packed_size == 0) std::abort();
  // Up to 4096 bytes make at most 4096 items: one block, still in the buffer.
  if (size <= 4096) {
    if (RebuildFromItems(encoder.blocks) != std::vector<uint8_t>(data, data + size)) std::abort();
  }

  if (size > kLargestRoundTrip) return;
  const core::Result<lzh::PackedMember> member = lzh::PackMember(input, "FUZZ.BIN");
  if (!member) std::abort();
  const size_t header = core::kLzhHeaderFixedBytes + 8;
  if (member->bytes.size() != header + member->packed_size + 1) std::abort();
  if (member->original_size != size || member->stored != c.unpackable) std::abort();
  if (member->crc != lzh::Crc16Update(0, data, size)) std::abort();
  const core::Result<lzh::UnpackedMember> back = lzh::UnpackMember(member->bytes, 0);
  if (!back || back->unknown_method || back->data != std::vector<uint8_t>(data, data + size)) {
    std::abort();
  }
}

}  // namespace bioslogo::fuzz
