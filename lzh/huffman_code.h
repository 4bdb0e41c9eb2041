// SPDX-License-Identifier: GPL-3.0-or-later
// Huffman code construction for the "-lh5-" block writer: a heap of the symbols that occur,
// the least frequent entry taken first and made the left child, code lengths limited to 16
// bits by adjusting the length counts ("17" on standard error for every adjustment step), and
// canonical codes. The tie-breaks decide the exact output and are kept as they are.
#pragma once

#include <cstdint>

#include "core/format.h"
#include "core/progress.h"

namespace bioslogo::lzh {

constexpr unsigned kHuffmanMaxSymbols = core::kLh5CharCount;       // the largest alphabet
constexpr unsigned kHuffmanMaxNodes = 2 * kHuffmanMaxSymbols - 1;  // symbols and inner nodes
constexpr unsigned kHuffmanMaxLength = core::kLh5MaxCodeLength;

// The work areas of one construction; the leaf order is also a result.
struct HuffmanTree {
  uint16_t left[kHuffmanMaxNodes];
  uint16_t right[kHuffmanMaxNodes];
  uint16_t heap[kHuffmanMaxSymbols + 1];  // 1-based
  unsigned heap_size;
  // The symbols in the order they leave the heap, least frequent first.
  uint16_t leaf_order[kHuffmanMaxSymbols];
  unsigned leaf_count;
  uint16_t length_count[kHuffmanMaxLength + 1];  // symbols per code length
};

// Builds the code of an alphabet of `alphabet` symbols (2 to kHuffmanMaxSymbols).
// `freq` holds 2 * alphabet - 1 entries: the symbol counts, then room for the inner nodes,
// whose counts construction stores there (16-bit sums). Fills `lengths` and `codes` (one per
// symbol; symbols of length 0 get code 0) and returns the root: a node number of `alphabet`
// or more, or, when fewer than two symbols occur, the one symbol (0 when there is none),
// whose lengths are then all 0. `observer`, when given, hears OnLengthLimited once for every
// step that shortens the code to the 16-bit limit.
unsigned MakeHuffmanCode(HuffmanTree& tree, unsigned alphabet, uint16_t* freq, uint8_t* lengths,
                         uint16_t* codes, core::PackObserver* observer = nullptr);

}  // namespace bioslogo::lzh
