// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/crc16.h"

#include <bit>
#include <cstring>

namespace bioslogo::lzh {
namespace {

// slice[k][b]: the CRC of byte b followed by k zero bytes. Eight bytes at once: the running
// value folds into the first two, and byte i of the eight is looked up in slice[7 - i].
struct Crc16Slices {
  uint16_t slice[8][256];
};

constexpr Crc16Slices BuildSlices() {
  Crc16Slices t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ 0xA001u : r >> 1;
    t.slice[0][i] = static_cast<uint16_t>(r);
  }
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned prev = t.slice[k - 1][i];
      t.slice[k][i] = static_cast<uint16_t>((prev >> 8) ^ t.slice[0][prev & 0xFFu]);
    }
  }
  return t;
}

constexpr Crc16Slices kSlices = BuildSlices();
constexpr Crc16Table kTable = [] {
  Crc16Table t{};
  for (unsigned i = 0; i < 256; ++i) t.entry[i] = kSlices.slice[0][i];
  return t;
}();

}  // namespace

const Crc16Table& Crc16Entries() {
  return kTable;
}

uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, size_t length) {
  const auto& s = kSlices.slice;
  unsigned c = crc;
  while (length >= 8) {
    uint64_t word = 0;  // byte 0 lowest
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes, 8);
    } else {
      for (unsigned k = 0; k < 8; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    }
    const auto low = static_cast<uint32_t>(word) ^ c;
    const auto high = static_cast<uint32_t>(word >> 32);
    c = s[7][low & 0xFFu] ^ s[6][(low >> 8) & 0xFFu] ^ s[5][(low >> 16) & 0xFFu] ^ s[4][low >> 24] ^
        s[3][high & 0xFFu] ^ s[2][(high >> 8) & 0xFFu] ^ s[1][(high >> 16) & 0xFFu] ^
        s[0][high >> 24];
    bytes += 8;
    length -= 8;
  }
  for (size_t i = 0; i < length; ++i) c = s[0][(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  return static_cast<uint16_t>(c);
}

}  // namespace bioslogo::lzh
