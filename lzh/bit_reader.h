// The bit reader of the member decoder: the packed data of one member, most significant bit
// first, with a look-ahead that always holds the next 16 bits of the stream.
//
// Bytes are taken from the file in pieces, but never more than the member's packed size:
// once the packed bytes are used up (or the file ends before them), zero bits follow, so the
// bytes behind a member never reach the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace bioslogo {

constexpr size_t kBitReaderPieceBytes = 4096;

struct BitReader {
  FILE* in;
  uint32_t packed_left;  // packed bytes not yet taken from the file
  // The next `count` bits of the stream, aligned to bit 63. Between calls count is at least
  // 16, so the top 16 bits are always the look-ahead.
  uint64_t bits;
  unsigned count;
  // The piece of packed data taken from the file, and the position of its next byte.
  size_t next;
  size_t end;
  uint8_t piece[kBitReaderPieceBytes];
};

// Reads the next piece of packed data and gives its first byte, or a zero byte once the
// member's packed bytes are used up. Out of line: it runs once per piece.
uint8_t TakeNextPiece(BitReader& reader);

// Tops the bits up to more than 56.
inline void FillBits(BitReader& reader) {
  while (reader.count <= 56) {
    uint8_t byte = reader.next < reader.end ? reader.piece[reader.next++] : TakeNextPiece(reader);
    reader.bits |= static_cast<uint64_t>(byte) << (56 - reader.count);
    reader.count += 8;
  }
}

// Starts on `packed_size` bytes at the stream's position and fills the look-ahead.
void StartBitReader(BitReader& reader, FILE* in, uint32_t packed_size);

// The next 16 bits of the stream, not consumed.
inline uint16_t PeekBits(const BitReader& reader) {
  return static_cast<uint16_t>(reader.bits >> 48);
}

// Drops n bits (0 to 16).
inline void ConsumeBits(BitReader& reader, unsigned n) {
  reader.bits <<= n;
  reader.count -= n;
  if (reader.count < 16) FillBits(reader);
}

// The next n bits (0 to 16) as a number, consumed.
inline uint16_t GetBits(BitReader& reader, unsigned n) {
  if (n == 0) return 0;
  uint16_t value = static_cast<uint16_t>(reader.bits >> (64 - n));
  ConsumeBits(reader, n);
  return value;
}

}  // namespace bioslogo
