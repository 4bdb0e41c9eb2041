// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-16/ARC (polynomial 0x8005 reflected as 0xA001, initial 0, no final XOR): the CRC that
// accompanies a member's uncompressed data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bioslogo::lzh {

struct Crc16Table {
  uint16_t entry[256];
};

// The byte-at-a-time table.
const Crc16Table& Crc16Entries();

// Folds `length` bytes into the running value `crc` and returns the new value. Takes eight
// bytes per step; the result is the same as byte by byte.
uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, size_t length);

}  // namespace bioslogo::lzh
