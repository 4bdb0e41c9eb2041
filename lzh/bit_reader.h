// SPDX-License-Identifier: GPL-3.0-or-later
// The bit reader of the member decoder: the packed data of one member, most significant bit
// first, with a look-ahead that always holds the next 16 bits of the stream.
//
// The bytes are read from memory, but never more than the member's packed size: once the
// packed bytes are used up (or the image ends before them), zero bits follow, so the bytes
// behind a member never reach the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bioslogo::lzh {

struct BitReader {
  // The next of the packed bytes that lie in the image (at most the packed size), and the
  // end of them.
  const uint8_t* next;
  const uint8_t* end;
  // The next `count` bits of the stream, aligned to bit 63. Between calls count is at least
  // 16, so the top 16 bits are always the look-ahead.
  uint64_t bits;
  unsigned count;
};

// The next byte of packed data, or a zero byte once they are used up.
inline uint8_t TakeNextByte(BitReader& reader) {
  return reader.next < reader.end ? *reader.next++ : uint8_t{0};
}

// Tops the bits up to more than 56.
inline void FillBits(BitReader& reader) {
  while (reader.count <= 56) {
    reader.bits |= static_cast<uint64_t>(TakeNextByte(reader)) << (56 - reader.count);
    reader.count += 8;
  }
}

// Starts on `packed`, the member's packed bytes that the image holds, and fills the
// look-ahead.
void StartBitReader(BitReader& reader, std::span<const uint8_t> packed);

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

}  // namespace bioslogo::lzh
