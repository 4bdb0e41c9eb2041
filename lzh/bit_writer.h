// The bit sink of the "-lh5-" encoder: bits go out most significant first, and a byte is
// written only while the packed size is below the number of input bytes read so far.
// Otherwise the data is unpackable: the flag is set, the byte is dropped, and the member
// writer stores the file instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
  // The bits not yet in a whole byte: the low `pending_bits` (0 to 7) bits of `pending`.
  // (8 - pending_bits is the number of free places of the byte being filled.)
  uint32_t pending = 0;
  unsigned pending_bits = 0;
  // Bytes taken for the output file but not yet handed to it.
  uint8_t buffer[kBitWriterBufferBytes];
  size_t buffered = 0;
};

// Empty pending byte, output to `out`.
void StartBitWriter(BitWriter& writer, FILE* out, PackCounters* counters);

// Writes the low `n` bits of `x` (0 <= n <= 16; x holds no other bits).
inline void PutBits(BitWriter& writer, unsigned n, unsigned x);

// Hands the buffered bytes to the output file.
void FlushBitWriter(BitWriter& writer);

// ---- inline definitions ----

inline void PutBits(BitWriter& writer, unsigned n, unsigned x) {
  writer.pending = (writer.pending << n) | x;
  writer.pending_bits += n;
  while (writer.pending_bits >= 8) {
    writer.pending_bits -= 8;
    PackCounters& c = *writer.counters;
    if (c.packed_size < c.original_size) {
      if (writer.buffered == kBitWriterBufferBytes) FlushBitWriter(writer);
      writer.buffer[writer.buffered++] =
          static_cast<uint8_t>(writer.pending >> writer.pending_bits);
      ++c.packed_size;
    } else {
      c.unpackable = true;
    }
  }
}

}  // namespace bioslogo
