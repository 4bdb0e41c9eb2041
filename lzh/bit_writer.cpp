#include "lzh/bit_writer.h"

namespace bioslogo {
namespace {

void OutputByte(BitWriter& writer, unsigned byte) {
  PackCounters& c = *writer.counters;
  if (c.packed_size < c.original_size) {
    if (writer.buffered == kBitWriterBufferBytes) FlushBitWriter(writer);
    writer.buffer[writer.buffered++] = static_cast<uint8_t>(byte);
    ++c.packed_size;
  } else {
    c.unpackable = true;
  }
}

}  // namespace

void StartBitWriter(BitWriter& writer, FILE* out, PackCounters* counters) {
  writer.out = out;
  writer.counters = counters;
  writer.pending = 0;
  writer.free_places = 8;
  writer.buffered = 0;
}

void PutBits(BitWriter& writer, unsigned n, unsigned x) {
  unsigned f = writer.free_places;
  if (n < f) {
    writer.pending = static_cast<uint8_t>(writer.pending | (x << (f - n)));
    writer.free_places = f - n;
    return;
  }
  n -= f;
  OutputByte(writer, (writer.pending | (x >> n)) & 0xFFu);
  if (n < 8) {
    writer.pending = static_cast<uint8_t>(x << (8 - n));
    writer.free_places = 8 - n;
  } else {
    OutputByte(writer, (x >> (n - 8)) & 0xFFu);
    writer.pending = static_cast<uint8_t>(x << (16 - n));
    writer.free_places = 16 - n;
  }
}

void FlushBitWriter(BitWriter& writer) {
  // A short write shows as the stream's error, which the member writer tests.
  if (writer.buffered > 0) std::fwrite(writer.buffer, 1, writer.buffered, writer.out);
  writer.buffered = 0;
}

}  // namespace bioslogo
