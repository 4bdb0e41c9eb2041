// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/lh5_decoder.h"

#include <cstring>

namespace bioslogo::lzh {
namespace {

using core::kLh5MaxMatch;

// Follows the tree below a lookup entry: one look-ahead bit per level, from `mask` down.
inline unsigned WalkTree(const Lh5Decoder& d, unsigned symbol, unsigned symbols, uint64_t bits,
                         uint64_t mask) {
  while (symbol >= symbols) {
    symbol = (bits & mask) != 0 ? d.right[symbol] : d.left[symbol];
    mask >>= 1;
  }
  return symbol;
}

// The look-ahead's bit 2^n within the reader's 64 bits.
constexpr uint64_t LookBit(unsigned n) {
  return 1ull << (48 + n);
}

// A length of the length code or the position code: 3 bits, or 111 followed by one 1-bit per
// length above 7 and a 0-bit. A length above 16 is a bad table; it is given back unconsumed.
unsigned ReadSmallLength(BitReader& bits) {
  uint16_t look = PeekBits(bits);
  unsigned length = look >> 13;
  if (length == 7) {
    for (unsigned mask = 1u << 12; (look & mask) != 0; mask >>= 1) ++length;
    if (length > kLh5MaxCodeLength) return length;
  }
  ConsumeBits(bits, length < 7 ? 3 : length - 3);
  return length;
}

// A count of 0: the next `count_bits` bits name the one symbol of the code. Every table
// entry gives it, and its code takes no bits (all lengths 0).
template <size_t kLengths, size_t kEntries>
bool SetSingleSymbol(Lh5Decoder& d, unsigned count_bits, unsigned symbols,
                     uint8_t (&lengths)[kLengths], uint16_t (&table)[kEntries]) {
  unsigned only = GetBits(d.bits, count_bits);
  if (only >= symbols) return false;
  std::memset(lengths, 0, sizeof lengths);
  for (uint16_t& entry : table) entry = static_cast<uint16_t>(only);
  return true;
}

// The lengths of the length code (zero_run_after 3) or the position code (no zero run).
// False for a bad table.
bool ReadSmallLengths(Lh5Decoder& d, unsigned symbols, unsigned count_bits, bool zero_run) {
  unsigned n = GetBits(d.bits, count_bits);
  if (n == 0) return SetSingleSymbol(d, count_bits, symbols, d.small_length, d.small_table);
  if (n > symbols) return false;
  unsigned i = 0;
  while (i < n) {
    const unsigned length = ReadSmallLength(d.bits);
    if (length > kLh5MaxCodeLength) return false;
    d.small_length[i++] = static_cast<uint8_t>(length);
    if (zero_run && i == 3) {
      // At most 3 zeros at indexes 3 to 5, always inside the alphabet.
      for (unsigned k = GetBits(d.bits, 2); k > 0; --k) d.small_length[i++] = 0;
    }
  }
  while (i < symbols) d.small_length[i++] = 0;
  return BuildLh5Table(d, symbols, d.small_length, kLh5SmallTableBits, d.small_table);
}

// False for a bad table.
bool ReadCharLengths(Lh5Decoder& d) {
  unsigned n = GetBits(d.bits, 9);
  if (n == 0) return SetSingleSymbol(d, 9, kLh5CharCount, d.char_length, d.char_table);
  if (n > kLh5CharCount) return false;
  unsigned i = 0;
  while (i < n) {
    unsigned c = WalkTree(d, d.small_table[PeekBits(d.bits) >> 8], kLh5LengthCodeCount, d.bits.bits,
                          LookBit(7));
    ConsumeBits(d.bits, d.small_length[c]);
    if (c <= 2) {
      unsigned zeros = c == 0 ? 1u : c == 1 ? GetBits(d.bits, 4) + 3u : GetBits(d.bits, 9) + 20u;
      if (zeros > kLh5CharCount - i) return false;
      std::memset(d.char_length + i, 0, zeros);
      i += zeros;
    } else {
      d.char_length[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  if (i < kLh5CharCount) std::memset(d.char_length + i, 0, kLh5CharCount - i);
  return BuildLh5Table(d, kLh5CharCount, d.char_length, kLh5CharTableBits, d.char_table);
}

// False for a bad table.
bool ReadBlockHead(Lh5Decoder& d) {
  d.items_left = GetBits(d.bits, 16);
  return ReadSmallLengths(d, kLh5LengthCodeCount, 5, true) && ReadCharLengths(d) &&
         ReadSmallLengths(d, kLh5PositionCount, 4, false);
}

// The decoder's running state held in locals while a chunk is decoded: the window stores are
// byte stores, which may alias anything, so fields of the record would be reloaded after each.
struct HotState {
  uint64_t bits;
  unsigned count;
  const uint8_t* next;
  const uint8_t* end;
  unsigned source;
  unsigned pending;
  unsigned items_left;

  explicit HotState(const Lh5Decoder& d)
      : bits(d.bits.bits),
        count(d.bits.count),
        next(d.bits.next),
        end(d.bits.end),
        source(d.copy_source),
        pending(d.pending),
        items_left(d.items_left) {}

  // Back into the record, with the look-ahead full again for the bit reader's own calls.
  void Save(Lh5Decoder& d) {
    if (count < kLh5MaxCodeLength) Fill();
    d.bits.bits = bits;
    d.bits.count = count;
    d.bits.next = next;
    d.bits.end = end;
    d.copy_source = static_cast<uint16_t>(source);
    d.pending = static_cast<uint16_t>(pending);
    d.items_left = static_cast<uint16_t>(items_left);
  }

  void Fill() {
    if (end - next >= 8) {
      // Eight bytes at once; the bits of a byte only partly taken in are taken in again,
      // unchanged, by the next fill.
      uint64_t word;
      std::memcpy(&word, next, 8);
      bits |= __builtin_bswap64(word) >> count;
      unsigned taken = (63 - count) >> 3;
      next += taken;
      count += taken * 8;
      return;
    }
    // Near the end of the packed bytes, and behind it zero bits.
    while (count <= 56) {
      const uint8_t byte = next < end ? *next++ : uint8_t{0};
      bits |= static_cast<uint64_t>(byte) << (56 - count);
      count += 8;
    }
  }

  // Drops n bits; the caller has made sure that they are there.
  void Drop(unsigned n) {
    bits <<= n;
    count -= n;
  }
};

// `n` table entries of one symbol; n is a power of two and the entries are aligned to it, so
// from 4 on they go four at a time.
void FillEntries(uint16_t* entries, uint32_t n, uint16_t symbol) {
  if (n < 4) {
    entries[0] = symbol;
    if (n == 2) entries[1] = symbol;
    return;
  }
  uint64_t four = symbol * 0x0001000100010001ull;
  if (n == 4) {
    std::memcpy(entries, &four, sizeof four);
    return;
  }
  for (uint32_t i = 0; i < n; i += 8) {
    std::memcpy(entries + i, &four, sizeof four);
    std::memcpy(entries + i + 4, &four, sizeof four);
  }
}

// The number of bits that follow position symbol p.
constexpr uint8_t kPositionExtraBits[kLh5PositionCount] = {0, 0, 1, 2, 3,  4,  5,
                                                           6, 7, 8, 9, 10, 11, 12};

// Copies up to `length` bytes of a match from h.source on, forward and one byte at a time (a
// match may repeat the bytes it produces), stopping at the end of the chunk; what is left
// stays pending for the next chunk.
void CopyMatch(Lh5Decoder& d, HotState& h, unsigned& r, unsigned count, unsigned length) {
  unsigned n = length < count - r ? length : count - r;
  h.pending = length - n;
  for (; n > 0; --n) {
    d.window[r++] = d.window[h.source];
    h.source = (h.source + 1) & (kLh5WindowSize - 1);
  }
}

// One item: a literal byte, or a match. Without kNearEnd the caller has made sure that the
// chunk has room for a whole match.
template <bool kNearEnd>
inline __attribute__((always_inline)) void DecodeItem(Lh5Decoder& d, HotState& h, unsigned& r,
                                                      unsigned count) {
  uint8_t* const window = d.window;
  if (h.count < kLh5MaxCodeLength) h.Fill();
  unsigned c = d.char_table[h.bits >> 52];
  if (c < 256) {
    h.Drop(d.char_length[c]);
    window[r++] = static_cast<uint8_t>(c);
    return;
  }
  if (c >= kLh5CharCount) {
    c = WalkTree(d, c, kLh5CharCount, h.bits, LookBit(3));
    if (c < 256) {
      h.Drop(d.char_length[c]);
      window[r++] = static_cast<uint8_t>(c);
      return;
    }
  }
  h.Drop(d.char_length[c]);
  // A position code of up to 16 bits and up to 12 more bits.
  if (h.count < kLh5MaxCodeLength + 12) h.Fill();
  unsigned p = d.small_table[h.bits >> 56];
  if (p >= kLh5PositionCount) p = WalkTree(d, p, kLh5PositionCount, h.bits, LookBit(7));
  // Distance code: 0 for p = 0, else a 1-bit followed by the next p - 1 bits.
  uint64_t after = h.bits << d.small_length[p];
  unsigned distance = static_cast<unsigned>((((after >> 1) | (1ull << 63)) >> (63 - p)) >> 1);
  h.Drop(d.small_length[p] + kPositionExtraBits[p]);
  p = distance;
  h.source = (r - p - 1) & (kLh5WindowSize - 1);
  unsigned length = c - 253;
  if ((!kNearEnd || length <= count - r) && h.source + length <= kLh5WindowSize) {
    // The common case: no wrap of the source, and the whole match inside the chunk.
    uint8_t* to = window + r;
    const uint8_t* from = window + h.source;
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    for (unsigned i = 3; i < length; ++i) to[i] = from[i];
    r += length;
    h.source = (h.source + length) & (kLh5WindowSize - 1);
  } else {
    CopyMatch(d, h, r, count, length);
  }
}

// A code longer than the table: the path of its bits below the table's entry.
struct TreeBranch {
  uint32_t code;        // the code, left-aligned in 16 bits
  unsigned levels;      // the bits below the table's entry
  uint32_t branch_bit;  // the code's bit that chooses the first branch
  unsigned node_limit;  // the nodes a complete code can need
};

// Walks (and grows) the tree from `cell` along the code's bits and puts `symbol` at its end;
// false when the code would need more nodes than a complete code has.
bool PlaceInTree(Lh5Decoder& d, uint16_t* cell, const TreeBranch& branch, unsigned& next_node,
                 unsigned symbol) {
  uint32_t k = branch.code;
  for (unsigned level = branch.levels; level > 0; --level) {
    if (*cell == 0) {
      if (next_node >= branch.node_limit) return false;
      d.left[next_node] = 0;
      d.right[next_node] = 0;
      *cell = static_cast<uint16_t>(next_node++);
    }
    cell = (k & branch.branch_bit) != 0 ? &d.right[*cell] : &d.left[*cell];
    k <<= 1;
  }
  *cell = static_cast<uint16_t>(symbol);
  return true;
}

}  // namespace

bool BuildLh5Table(Lh5Decoder& d, unsigned symbols, const uint8_t* lengths, unsigned table_bits,
                   uint16_t* table) {
  const unsigned table_size = 1u << table_bits;
  const unsigned shift = kLh5MaxCodeLength - table_bits;
  uint32_t count[kLh5MaxCodeLength + 1] = {};
  for (unsigned s = 0; s < symbols; ++s) {
    if (lengths[s] > kLh5MaxCodeLength) return false;
    ++count[lengths[s]];
  }
  // Code values as 16-bit left-aligned numbers, counted without wrap-around, so that an
  // over-subscribed code cannot pass for a complete one.
  uint32_t start[kLh5MaxCodeLength + 2];
  start[1] = 0;
  for (unsigned l = 1; l <= kLh5MaxCodeLength; ++l) {
    start[l + 1] = start[l] + (count[l] << (kLh5MaxCodeLength - l));
  }
  if (start[kLh5MaxCodeLength + 1] == 0) {
    // No symbol at all: nothing can be coded; every lookup gives symbol 0 at no cost.
    std::memset(table, 0, table_size * sizeof table[0]);
    return true;
  }
  if (start[kLh5MaxCodeLength + 1] != (1u << kLh5MaxCodeLength)) return false;

  uint32_t weight[kLh5MaxCodeLength + 1];
  for (unsigned l = 1; l <= table_bits; ++l) {
    start[l] >>= shift;
    weight[l] = 1u << (table_bits - l);
  }
  for (unsigned l = table_bits + 1; l <= kLh5MaxCodeLength; ++l) {
    weight[l] = 1u << (kLh5MaxCodeLength - l);
  }
  // The entries of the longer codes become roots of their trees.
  for (uint32_t i = start[table_bits + 1] >> shift; i < table_size; ++i) table[i] = 0;

  // A complete code of n symbols has n - 1 inner nodes, so its trees never need more.
  const unsigned node_limit = 2 * symbols - 1;
  unsigned next_node = symbols;
  const uint32_t branch_bit = 1u << (kLh5MaxCodeLength - 1 - table_bits);
  for (unsigned s = 0; s < symbols; ++s) {
    unsigned l = lengths[s];
    if (l == 0) continue;
    uint32_t next = start[l] + weight[l];
    if (l <= table_bits) {
      FillEntries(table + start[l], weight[l], static_cast<uint16_t>(s));
    } else {
      const TreeBranch branch{start[l], l - table_bits, branch_bit, node_limit};
      if (!PlaceInTree(d, &table[start[l] >> shift], branch, next_node, s)) return false;
    }
    start[l] = next;
  }
  return true;
}

void StartLh5Decoder(Lh5Decoder& d, std::span<const uint8_t> packed) {
  // A match that reaches before the first byte of the member reads zeros.
  std::memset(d.window, 0, sizeof d.window);
  d.copy_source = 0;
  d.pending = 0;
  d.items_left = 0;
  StartBitReader(d.bits, packed);
}

bool DecodeLh5(Lh5Decoder& d, unsigned count) {
  if (count == 0) return true;
  if (count > kLh5WindowSize) count = kLh5WindowSize;
  HotState h(d);
  unsigned r = 0;
  if (h.pending > 0) CopyMatch(d, h, r, count, h.pending);
  while (r < count) {
    if (h.items_left == 0) {
      h.Save(d);
      if (!ReadBlockHead(d)) return false;
      h = HotState(d);
    }
    // No item gives more than 256 bytes: while that many items fit, no item needs the tests
    // for the end of the chunk.
    unsigned batch = (count - r) / kLh5MaxMatch;
    if (batch > h.items_left) batch = h.items_left;
    if (batch > 0) {
      h.items_left -= batch;
      do {
        DecodeItem<false>(d, h, r, count);
      } while (--batch != 0);
    } else {
      // 16 bits: a block head with an item count of 0 stands for 65536 items.
      h.items_left = static_cast<uint16_t>(h.items_left - 1);
      DecodeItem<true>(d, h, r, count);
    }
  }
  h.Save(d);
  return true;
}

}  // namespace bioslogo::lzh
