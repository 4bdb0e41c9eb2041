// SPDX-License-Identifier: GPL-3.0-or-later
// The second stage of the "-lh5-" encoder: items (literal bytes and matches) are collected
// in the item buffer and written block by block, each block with its own Huffman codes.
//
// Item buffer: groups of up to eight items, each group behind a flag byte whose bit 7
// belongs to the first item (a set bit marks a match). A literal is one byte; a match is
// three: its character/length symbol less 256, then the 13-bit distance code, high byte
// first. A block ends only at a group boundary: a new group opens in the current block only
// while write position < size - 24 (its flag byte and eight matches still fit).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/format.h"
#include "core/progress.h"
#include "lzh/bit_writer.h"
#include "lzh/huffman_code.h"

namespace bioslogo::lzh {

constexpr unsigned kCharLengthSymbols = core::kLh5CharCount;
constexpr unsigned kPositionSymbols = core::kLh5PositionCount;
constexpr unsigned kLengthCodeSymbols = core::kLh5LengthCodeCount;
constexpr unsigned kItemBufferStart = 16384;
constexpr unsigned kItemBufferFloor = 4096;

struct BlockWriter {
  // Set aside by the first start; its size decides where blocks end.
  std::unique_ptr<uint8_t[]> items;
  unsigned items_size = 0;
  uint16_t write_pos = 0;
  uint16_t flag_pos = 0;
  unsigned flag_mask = 0;

  // Counters, with room for the inner nodes of code construction behind them.
  uint16_t char_freq[2 * kCharLengthSymbols - 1];
  uint16_t position_freq[2 * kPositionSymbols - 1];
  uint16_t length_code_freq[2 * kLengthCodeSymbols - 1];

  uint8_t char_length[kCharLengthSymbols];
  uint16_t char_code[kCharLengthSymbols];
  // Shared by the length code and the position code, which replaces it once the
  // character/length lengths are written.
  uint8_t small_length[kLengthCodeSymbols];
  uint16_t small_code[kLengthCodeSymbols];

  HuffmanTree tree;
  BitWriter bits;
  core::PackObserver* observer = nullptr;  // told of every shortened code
};

// Sets the item buffer aside if it is not there yet, clears the counters and the buffer
// state, and empties the bit writer, which writes into `out`. False when not even 4096 bytes
// of item buffer can be had.
[[nodiscard]] bool StartBlockWriter(BlockWriter& writer, std::span<uint8_t> out,
                                    PackCounters* counters, core::PackObserver* observer = nullptr);

inline void AddLiteral(BlockWriter& writer, uint8_t byte);
// `symbol` 256 to 509 (match length + 253), `distance_code` 0 to 8190.
inline void AddMatch(BlockWriter& writer, unsigned symbol, unsigned distance_code);

// Unless the data is unpackable: writes the buffered items as a block and completes the last
// byte with zero bits.
void FinishBlockWriter(BlockWriter& writer);

void ReleaseBlockWriter(BlockWriter& writer);

// Opens a new group, writing the block first when the buffer is nearly full; false when that
// block found the data unpackable (the item is then dropped).
bool OpenItemGroup(BlockWriter& writer);

// ---- inline definitions ----

inline unsigned SignificantBits(unsigned value) {
  return value == 0 ? 0u : 32u - static_cast<unsigned>(__builtin_clz(value));
}

inline void AddLiteral(BlockWriter& writer, uint8_t byte) {
  writer.flag_mask >>= 1;
  if (writer.flag_mask == 0 && !OpenItemGroup(writer)) return;
  writer.items[writer.write_pos++] = byte;
  ++writer.char_freq[byte];
}

inline void AddMatch(BlockWriter& writer, unsigned symbol, unsigned distance_code) {
  writer.flag_mask >>= 1;
  if (writer.flag_mask == 0 && !OpenItemGroup(writer)) return;
  uint8_t* items = writer.items.get();
  unsigned at = writer.write_pos;
  items[at] = static_cast<uint8_t>(symbol);
  items[at + 1] = static_cast<uint8_t>(distance_code >> 8);
  items[at + 2] = static_cast<uint8_t>(distance_code);
  writer.write_pos = static_cast<uint16_t>(at + 3);
  items[writer.flag_pos] = static_cast<uint8_t>(items[writer.flag_pos] | writer.flag_mask);
  ++writer.char_freq[symbol];
  ++writer.position_freq[SignificantBits(distance_code)];
}

}  // namespace bioslogo::lzh
