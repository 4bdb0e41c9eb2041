// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/bit_writer.h"

namespace bioslogo::lzh {

void StartBitWriter(BitWriter& writer, std::span<uint8_t> out, PackCounters* counters) {
  writer.out = out.data();
  writer.capacity = out.size() < UINT32_MAX ? static_cast<uint32_t>(out.size()) : UINT32_MAX;
  writer.counters = counters;
  writer.pending = 0;
  writer.pending_bits = 0;
}

namespace {

// Counts a byte even when there is no room for it, so taken > room later shows that something was
// dropped.
void TakeByte(BitSink& sink, unsigned byte) {
  if (sink.taken >= sink.room) {
    ++sink.taken;  // dropped: the data is unpackable
    return;
  }
  sink.at[sink.taken++] = static_cast<uint8_t>(byte);
}

}  // namespace

BitSink TakeWord(BitSink sink, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) TakeByte(sink, (word >> shift) & 0xFFu);
  return sink;
}

// With 13 bits held, the upper 8 go out as a byte and the low 5 stay pending under the mask 0x1F.
void CloseSink(BitWriter& writer, BitSink& sink) {
  while (sink.bit_count >= 8) {
    sink.bit_count -= 8;
    TakeByte(sink, static_cast<unsigned>(sink.bits >> sink.bit_count) & 0xFFu);
  }
  writer.pending = static_cast<uint32_t>(sink.bits) & ((1u << sink.bit_count) - 1);
  writer.pending_bits = sink.bit_count;
  PackCounters& c = *writer.counters;
  // Only `room` bytes reached the buffer, so only they are counted. A sink opened on unpackable
  // data has taken 1 and room 0, which adds nothing here and keeps the flag set.
  if (sink.taken > sink.room) {
    c.packed_size += sink.room;
    c.unpackable = true;
  } else {
    c.packed_size += sink.taken;
  }
}

}  // namespace bioslogo::lzh
