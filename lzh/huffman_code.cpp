// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/huffman_code.h"

#include <cstring>

namespace bioslogo::lzh {
namespace {

// Restores the min-heap below slot i, ordered by freq, provided both subtrees are heaps already.
// Smaller children move up and k is written once, at its final slot. On equal counts the left
// child is chosen and k stays above it, so ties come out in a fixed order.
void SiftDown(HuffmanTree& tree, const uint16_t* freq, unsigned i) {
  uint16_t* heap = tree.heap;
  const unsigned size = tree.heap_size;
  const uint16_t k = heap[i];
  for (;;) {
    unsigned j = 2 * i;
    if (j > size) break;
    if (j < size && freq[heap[j]] > freq[heap[j + 1]]) ++j;
    if (freq[k] <= freq[heap[j]]) break;
    heap[i] = heap[j];
    i = j;
  }
  heap[i] = k;
}

// Symbols per depth below the root; depths beyond 16 count as 16.
void CountDepths(HuffmanTree& tree, unsigned alphabet, unsigned root) {
  std::memset(tree.length_count, 0, sizeof tree.length_count);
  // An explicit stack of (node, depth): a tree of 510 leaves is at most 509 deep.
  uint16_t node_stack[kHuffmanMaxNodes];
  uint16_t depth_stack[kHuffmanMaxNodes];
  unsigned top = 0;
  node_stack[top] = static_cast<uint16_t>(root);
  depth_stack[top] = 0;
  ++top;
  while (top > 0) {
    --top;
    const unsigned node = node_stack[top];
    const unsigned depth = depth_stack[top];
    if (node < alphabet) {
      // Clamping keeps every leaf counted but can oversubscribe length 16, which LimitLengths then
      // repairs.
      ++tree.length_count[depth < kHuffmanMaxLength ? depth : kHuffmanMaxLength];
      continue;
    }
    node_stack[top] = tree.right[node];
    depth_stack[top] = static_cast<uint16_t>(depth + 1);
    ++top;
    node_stack[top] = tree.left[node];
    depth_stack[top] = static_cast<uint16_t>(depth + 1);
    ++top;
  }
}

// Measured in units of 2^-16, a complete code sums to 65536, which wraps to 0 in 16 bits, so cum
// holds only the excess. Each step drops one 16-bit leaf and turns a leaf of length L into two of
// L + 1: the symbol count stays the same and the sum falls by 1.
void LimitLengths(HuffmanTree& tree, core::PackObserver* observer) {
  uint16_t* count = tree.length_count;
  uint16_t cum = 0;
  for (unsigned length = 1; length <= kHuffmanMaxLength; ++length) {
    cum = static_cast<uint16_t>(cum + (count[length] << (kHuffmanMaxLength - length)));
  }
  while (cum != 0) {
    if (observer != nullptr) observer->OnLengthLimited();
    --count[kHuffmanMaxLength];
    for (unsigned length = kHuffmanMaxLength - 1; length > 0; --length) {
      if (count[length] != 0) {
        --count[length];
        count[length + 1] = static_cast<uint16_t>(count[length + 1] + 2);
        break;
      }
    }
    --cum;
  }
}

}  // namespace

unsigned MakeHuffmanCode(HuffmanTree& tree, unsigned alphabet, uint16_t* freq, uint8_t* lengths,
                         uint16_t* codes, core::PackObserver* observer) {
  tree.heap_size = 0;
  // Gives the return value 0 when no symbol occurs.
  tree.heap[1] = 0;
  tree.leaf_count = 0;
  for (unsigned i = 0; i < alphabet; ++i) {
    lengths[i] = 0;
    codes[i] = 0;
    if (freq[i] != 0) tree.heap[++tree.heap_size] = static_cast<uint16_t>(i);
  }
  if (tree.heap_size < 2) return tree.heap[1];

  for (unsigned i = tree.heap_size / 2; i >= 1; --i) SiftDown(tree, freq, i);

  // Inner nodes are numbered from alphabet up, so a comparison with alphabet tells them from
  // symbols.
  unsigned next_node = alphabet;
  unsigned k = 0;
  while (tree.heap_size > 1) {
    const uint16_t i = tree.heap[1];
    if (i < alphabet) tree.leaf_order[tree.leaf_count++] = i;
    tree.heap[1] = tree.heap[tree.heap_size--];
    SiftDown(tree, freq, 1);
    // The second entry is only read here; the new node overwrites its slot below, so the heap
    // shrinks by one per round.
    const uint16_t j = tree.heap[1];
    if (j < alphabet) tree.leaf_order[tree.leaf_count++] = j;
    k = next_node++;
    freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
    tree.heap[1] = static_cast<uint16_t>(k);
    SiftDown(tree, freq, 1);
    tree.left[k] = i;
    tree.right[k] = j;
  }

  CountDepths(tree, alphabet, k);
  LimitLengths(tree, observer);

  // The least frequent symbols get the longest codes.
  unsigned taken = 0;
  // Relies on the counts still adding up to leaf_count after limiting.
  for (unsigned length = kHuffmanMaxLength; length >= 1; --length) {
    for (unsigned n = tree.length_count[length]; n > 0 && taken < tree.leaf_count; --n) {
      lengths[tree.leaf_order[taken++]] = static_cast<uint8_t>(length);
    }
  }

  // Canonical codes: shorter codes first, increasing symbol order within a length.
  uint16_t first[kHuffmanMaxLength + 2];
  first[1] = 0;
  for (unsigned length = 1; length <= kHuffmanMaxLength; ++length) {
    // With lengths 1, 2, 2, first[2] is (0 + 1) << 1 = 2, giving codes 0, 10 and 11. The last pass
    // writes first[17], hence the extra element.
    first[length + 1] = static_cast<uint16_t>((first[length] + tree.length_count[length]) << 1);
  }
  for (unsigned s = 0; s < alphabet; ++s) {
    if (lengths[s] != 0) codes[s] = first[lengths[s]]++;
  }
  return k;
}

}  // namespace bioslogo::lzh
