// SPDX-License-Identifier: GPL-3.0-or-later
// The "-lh5-" decoder: LZ77 over an 8 KiB window, coded block by block with static canonical
// Huffman codes. "-lh4-" data has the same layout with distances below 4096.
//
// A block is: a 16-bit item count; the length-code lengths (19 symbols, 5-bit count, a 2-bit
// zero run after the third length); the character/length lengths (510 symbols, 9-bit count,
// sent with the length code); the position lengths (14 symbols, 4-bit count); the items.
// A count of 0 names the code's only symbol instead, which then costs no bits.
//
// All state is one fixed-size record; nothing is allocated per member or per block. Any set
// of lengths that is not a complete code, or that does not fit its alphabet, makes a bad
// table: decoding stops there.
#pragma once

#include <cstdint>
#include <span>

#include "core/format.h"
#include "lzh/bit_reader.h"

namespace bioslogo::lzh {

using core::kLh5CharCount;
using core::kLh5LengthCodeCount;
using core::kLh5MaxCodeLength;
using core::kLh5PositionCount;
using core::kLh5WindowSize;

constexpr unsigned kLh5CharTableBits = 12;
constexpr unsigned kLh5SmallTableBits = 8;
constexpr unsigned kLh5TreeNodes = 2 * kLh5CharCount - 1;  // 1019

struct Lh5Decoder {
  // Also the buffer each chunk of output is decoded into.
  uint8_t window[kLh5WindowSize];
  uint16_t copy_source;  // window position of the next byte of a pending match
  uint16_t pending;      // bytes of that match not yet copied
  uint16_t items_left;   // items left in the current block
  uint8_t char_length[kLh5CharCount];
  uint16_t char_table[1u << kLh5CharTableBits];
  // Shared by the length code (while the character/length lengths are read) and the position
  // code (afterwards).
  uint8_t small_length[kLh5LengthCodeCount];
  uint16_t small_table[1u << kLh5SmallTableBits];
  // Tree links below the lookup tables; the nodes of a code are numbered from the size of its
  // alphabet upward.
  uint16_t left[kLh5TreeNodes];
  uint16_t right[kLh5TreeNodes];
  BitReader bits;
};

// Prepares for one member's data, `packed` being the packed bytes that the image holds (at
// most the packed size; missing bytes read as zeros): bit reader started, no block open,
// nothing pending, the window cleared.
void StartLh5Decoder(Lh5Decoder& decoder, std::span<const uint8_t> packed);

// Produces exactly `count` bytes (1 to 8192) into decoder.window, from position 0 on. False
// when a block head holds a bad table; the window's content is then of no use.
[[nodiscard]] bool DecodeLh5(Lh5Decoder& decoder, unsigned count);

// Builds the lookup table of 2^table_bits entries, and the trees below it, for a canonical
// code with `symbols` lengths of at most 16. False when the lengths do not make a complete
// code. Lengths that are all 0 give a table of symbol 0.
bool BuildLh5Table(Lh5Decoder& decoder, unsigned symbols, const uint8_t* lengths,
                   unsigned table_bits, uint16_t* table);

}  // namespace bioslogo::lzh
