// The bit sink of the "-lh5-" encoder: bits go out most significant first, and a byte is
// written only while the packed size is below the number of input bytes read so far.
// Otherwise the data is unpackable: the flag is set, the byte is dropped, and the member
// writer stores the file instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bioslogo {

// The result counters that the encoder, the block writer and the member writer share.
struct PackCounters {
  uint32_t packed_size = 0;
  uint32_t original_size = 0;  // input bytes read so far
  uint16_t crc = 0;            // running CRC-16 of the input read so far
  bool unpackable = false;
};

constexpr size_t kBitWriterBufferBytes = 4096;

struct BitWriter {
  FILE* out = nullptr;
  PackCounters* counters = nullptr;
  // The bits not yet in a whole byte: the low `pending_bits` (0 to 7) bits of `pending`
  // (8 - pending_bits is the number of free places of the byte being filled), between
  // sinks.
  uint32_t pending = 0;
  unsigned pending_bits = 0;
  // Bytes taken for the output file but not yet handed to it.
  uint8_t buffer[kBitWriterBufferBytes];
  size_t buffered = 0;
};

// The working state of a bit writer while a block is written: held in locals, it takes the
// bits 32 at a time, and the byte stores into the buffer cannot force it back to memory.
// Every byte is still judged on its own: the first `room` bytes taken are written, the rest
// are dropped, and the data is unpackable as soon as one byte is dropped.
struct BitSink {
  uint64_t bits;       // the newest `bit_count` bits of this are not yet taken as bytes
  unsigned bit_count;  // 0 to 47
  uint32_t taken;      // bytes taken since the sink was opened, written or dropped
  uint32_t room;       // how many of them may be written
  size_t buffered;
};

// Empty pending byte, output to `out`.
void StartBitWriter(BitWriter& writer, FILE* out, PackCounters* counters);

// Writes the low `n` bits of `x` (0 <= n <= 16; x holds no other bits).
inline void PutBits(BitWriter& writer, unsigned n, unsigned x);

// Hands the buffered bytes to the output file.
void FlushBitWriter(BitWriter& writer);

// The state of `writer` as a sink; nothing else may touch the writer or its counters until
// CloseSink, and the input size read so far stays as it is meanwhile.
inline BitSink OpenSink(const BitWriter& writer);
// Takes every whole byte and brings writer and counters up to date.
void CloseSink(BitWriter& writer, BitSink& sink);
// PutBits on a sink opened on `writer`.
inline void PutBits(BitWriter& writer, BitSink& sink, unsigned n, unsigned x);
// Whether a byte taken so far, or completed by the bits put, has been dropped.
inline bool SinkUnpackable(const BitSink& sink);

// Takes `word` as four bytes, byte by byte (near the end of the room or of the buffer).
// Works on a copy, so that the caller's sink can stay in registers.
BitSink TakeWord(BitWriter& writer, BitSink sink, uint32_t word);

// ---- inline definitions ----

inline BitSink OpenSink(const BitWriter& writer) {
  const PackCounters& c = *writer.counters;
  BitSink sink{writer.pending, writer.pending_bits, 0, c.original_size - c.packed_size,
               writer.buffered};
  if (c.unpackable) {
    // Already unpackable: nothing more is written, and the state stays so.
    sink.taken = 1;
    sink.room = 0;
  }
  return sink;
}

inline bool SinkUnpackable(const BitSink& sink) {
  return sink.taken + (sink.bit_count >> 3) > sink.room;
}

inline void PutBits(BitWriter& writer, BitSink& sink, unsigned n, unsigned x) {
  sink.bits = (sink.bits << n) | x;
  sink.bit_count += n;
  if (sink.bit_count < 32) return;
  sink.bit_count -= 32;
  const auto word = static_cast<uint32_t>(sink.bits >> sink.bit_count);
  if (uint64_t{sink.taken} + 4 <= sink.room && sink.buffered + 4 <= kBitWriterBufferBytes) {
    const uint32_t big_endian = __builtin_bswap32(word);
    std::memcpy(writer.buffer + sink.buffered, &big_endian, 4);
    sink.buffered += 4;
    sink.taken += 4;
  } else {
    sink = TakeWord(writer, sink, word);
  }
}

inline void PutBits(BitWriter& writer, unsigned n, unsigned x) {
  BitSink sink = OpenSink(writer);
  PutBits(writer, sink, n, x);
  CloseSink(writer, sink);
}

}  // namespace bioslogo
