// SPDX-License-Identifier: GPL-3.0-or-later
// The bit sink of the "-lh5-" encoder: bits go out most significant first, into the output
// buffer, and a byte is written only while the packed size is below the number of input
// bytes read so far (and below the buffer's size). Otherwise the data is unpackable: the
// flag is set, the byte is dropped, and the member writer stores the input instead. Since
// the packed data never grows past the input, a buffer of the input's size takes it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace bioslogo::lzh {

// The result counters that the encoder, the block writer and the member writer share.
struct PackCounters {
  uint32_t packed_size = 0;    // bytes written to the output
  uint32_t original_size = 0;  // input bytes read so far
  uint16_t crc = 0;            // running CRC-16 of the input read so far
  bool unpackable = false;
};

struct BitWriter {
  uint8_t* out = nullptr;  // byte i of the packed data goes to out[i]
  uint32_t capacity = 0;
  PackCounters* counters = nullptr;
  // The bits not yet in a whole byte: the low `pending_bits` (0 to 7) bits of `pending`
  // (8 - pending_bits is the number of free places of the byte being filled), between
  // sinks.
  uint32_t pending = 0;
  unsigned pending_bits = 0;
};

// The working state of a bit writer while a block is written: held in locals, it takes the
// bits 32 at a time, and the byte stores into the output cannot force it back to memory.
// Every byte is still judged on its own: the first `room` bytes taken are written, the rest
// are dropped, and the data is unpackable as soon as one byte is dropped.
struct BitSink {
  uint64_t bits;       // the newest `bit_count` bits of this are not yet taken as bytes
  unsigned bit_count;  // 0 to 47
  uint32_t taken;      // bytes taken since the sink was opened, written or dropped
  uint32_t room;       // how many of them may be written
  uint8_t* at;         // where the first of them goes
};

// Empty pending byte, output to `out` from its start.
void StartBitWriter(BitWriter& writer, std::span<uint8_t> out, PackCounters* counters);

// Writes the low `n` bits of `x` (0 <= n <= 16; x holds no other bits).
inline void PutBits(BitWriter& writer, unsigned n, unsigned x);

// The state of `writer` as a sink; nothing else may touch the writer or its counters until
// CloseSink, and the input size read so far stays as it is meanwhile.
inline BitSink OpenSink(const BitWriter& writer);
// Takes every whole byte and brings writer and counters up to date.
void CloseSink(BitWriter& writer, BitSink& sink);
// PutBits on a sink opened on `writer`.
inline void PutBits(BitSink& sink, unsigned n, unsigned x);
// Whether a byte taken so far, or completed by the bits put, has been dropped.
inline bool SinkUnpackable(const BitSink& sink);

// Takes `word` as four bytes, byte by byte (near the end of the room). Works on a copy, so
// that the caller's sink can stay in registers.
BitSink TakeWord(BitSink sink, uint32_t word);

// ---- inline definitions ----

inline BitSink OpenSink(const BitWriter& writer) {
  const PackCounters& c = *writer.counters;
  const uint32_t limit = c.original_size < writer.capacity ? c.original_size : writer.capacity;
  BitSink sink{writer.pending, writer.pending_bits, 0,
               limit > c.packed_size ? limit - c.packed_size : 0, writer.out + c.packed_size};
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

inline void PutBits(BitSink& sink, unsigned n, unsigned x) {
  sink.bits = (sink.bits << n) | x;
  sink.bit_count += n;
  if (sink.bit_count < 32) return;
  sink.bit_count -= 32;
  const auto word = static_cast<uint32_t>(sink.bits >> sink.bit_count);
  if (uint64_t{sink.taken} + 4 <= sink.room) {
    const uint32_t big_endian = __builtin_bswap32(word);
    std::memcpy(sink.at + sink.taken, &big_endian, 4);
    sink.taken += 4;
  } else {
    sink = TakeWord(sink, word);
  }
}

inline void PutBits(BitWriter& writer, unsigned n, unsigned x) {
  BitSink sink = OpenSink(writer);
  PutBits(sink, n, x);
  CloseSink(writer, sink);
}

}  // namespace bioslogo::lzh
