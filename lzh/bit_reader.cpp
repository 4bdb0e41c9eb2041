// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/bit_reader.h"

namespace bioslogo::lzh {

void StartBitReader(BitReader& reader, std::span<const uint8_t> packed) {
  reader.next = packed.data();
  reader.end = packed.data() + packed.size();
  reader.bits = 0;
  reader.count = 0;
  // FillBits ORs bytes in, so the bits must start at zero; from count 0 it loads eight bytes.
  FillBits(reader);
}

}  // namespace bioslogo::lzh
