#include "lzh/bit_writer.h"

namespace bioslogo {

void StartBitWriter(BitWriter& writer, FILE* out, PackCounters* counters) {
  writer.out = out;
  writer.counters = counters;
  writer.pending = 0;
  writer.pending_bits = 0;
  writer.buffered = 0;
}

void FlushBitWriter(BitWriter& writer) {
  // A short write shows as the stream's error, which the member writer tests.
  if (writer.buffered > 0) std::fwrite(writer.buffer, 1, writer.buffered, writer.out);
  writer.buffered = 0;
}

}  // namespace bioslogo
