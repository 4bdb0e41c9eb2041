#include "lzh/bit_writer.h"

namespace bioslogo {

void StartBitWriter(BitWriter& writer, FILE* out, PackCounters* counters) {
  writer.out = out;
  writer.counters = counters;
  writer.pending = 0;
  writer.pending_bits = 0;
  writer.buffered = 0;
}

namespace {

void TakeByte(BitWriter& writer, BitSink& sink, unsigned byte) {
  if (sink.taken++ >= sink.room) return;  // dropped: the data is unpackable
  if (sink.buffered == kBitWriterBufferBytes) {
    writer.buffered = sink.buffered;
    FlushBitWriter(writer);
    sink.buffered = 0;
  }
  writer.buffer[sink.buffered++] = static_cast<uint8_t>(byte);
}

}  // namespace

BitSink TakeWord(BitWriter& writer, BitSink sink, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) TakeByte(writer, sink, (word >> shift) & 0xFFu);
  return sink;
}

void CloseSink(BitWriter& writer, BitSink& sink) {
  while (sink.bit_count >= 8) {
    sink.bit_count -= 8;
    TakeByte(writer, sink, static_cast<unsigned>(sink.bits >> sink.bit_count) & 0xFFu);
  }
  writer.pending = static_cast<uint32_t>(sink.bits) & ((1u << sink.bit_count) - 1);
  writer.pending_bits = sink.bit_count;
  writer.buffered = sink.buffered;
  PackCounters& c = *writer.counters;
  if (sink.taken > sink.room) {
    c.packed_size += sink.room;
    c.unpackable = true;
  } else {
    c.packed_size += sink.taken;
  }
}

void FlushBitWriter(BitWriter& writer) {
  // A short write shows as the stream's error, which the member writer tests.
  if (writer.buffered > 0) std::fwrite(writer.buffer, 1, writer.buffered, writer.out);
  writer.buffered = 0;
}

}  // namespace bioslogo
