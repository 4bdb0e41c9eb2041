#include "lzh/lh5_decoder.h"

#include <cstring>

#include "lzh/fatal.h"

namespace bioslogo {
namespace {

constexpr const char* kBadTable = "Bad table";

// Follows the tree below a lookup entry: one look-ahead bit per level, from `mask` down.
inline unsigned WalkTree(const Lh5Decoder& d, unsigned symbol, unsigned symbols, uint16_t look,
                         unsigned mask) {
  while (symbol >= symbols) {
    symbol = (look & mask) != 0 ? d.right[symbol] : d.left[symbol];
    mask >>= 1;
  }
  return symbol;
}

// A length of the length code or the position code: 3 bits, or 111 followed by one 1-bit per
// length above 7 and a 0-bit.
unsigned ReadSmallLength(BitReader& bits) {
  uint16_t look = PeekBits(bits);
  unsigned length = look >> 13;
  if (length == 7) {
    for (unsigned mask = 1u << 12; (look & mask) != 0; mask >>= 1) ++length;
    if (length > kLh5MaxCodeLength) DecoderFatal(kBadTable);
  }
  ConsumeBits(bits, length < 7 ? 3 : length - 3);
  return length;
}

// The lengths of the length code (zero_run_after 3) or the position code (no zero run).
void ReadSmallLengths(Lh5Decoder& d, unsigned symbols, unsigned count_bits, bool zero_run) {
  unsigned n = GetBits(d.bits, count_bits);
  if (n == 0) {
    unsigned only = GetBits(d.bits, count_bits);
    if (only >= symbols) DecoderFatal(kBadTable);
    std::memset(d.small_length, 0, sizeof d.small_length);
    for (uint16_t& entry : d.small_table) entry = static_cast<uint16_t>(only);
    return;
  }
  if (n > symbols) DecoderFatal(kBadTable);
  unsigned i = 0;
  while (i < n) {
    d.small_length[i++] = static_cast<uint8_t>(ReadSmallLength(d.bits));
    if (zero_run && i == 3) {
      // At most 3 zeros at indexes 3 to 5, always inside the alphabet.
      for (unsigned k = GetBits(d.bits, 2); k > 0; --k) d.small_length[i++] = 0;
    }
  }
  while (i < symbols) d.small_length[i++] = 0;
  if (!BuildLh5Table(d, symbols, d.small_length, kLh5SmallTableBits, d.small_table)) {
    DecoderFatal(kBadTable);
  }
}

void ReadCharLengths(Lh5Decoder& d) {
  unsigned n = GetBits(d.bits, 9);
  if (n == 0) {
    unsigned only = GetBits(d.bits, 9);
    if (only >= kLh5CharCount) DecoderFatal(kBadTable);
    std::memset(d.char_length, 0, sizeof d.char_length);
    for (uint16_t& entry : d.char_table) entry = static_cast<uint16_t>(only);
    return;
  }
  if (n > kLh5CharCount) DecoderFatal(kBadTable);
  unsigned i = 0;
  while (i < n) {
    uint16_t look = PeekBits(d.bits);
    unsigned c = WalkTree(d, d.small_table[look >> 8], kLh5LengthCodeCount, look, 1u << 7);
    ConsumeBits(d.bits, d.small_length[c]);
    if (c <= 2) {
      unsigned zeros = c == 0 ? 1u : c == 1 ? GetBits(d.bits, 4) + 3u : GetBits(d.bits, 9) + 20u;
      if (zeros > kLh5CharCount - i) DecoderFatal(kBadTable);
      std::memset(d.char_length + i, 0, zeros);
      i += zeros;
    } else {
      d.char_length[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  if (i < kLh5CharCount) std::memset(d.char_length + i, 0, kLh5CharCount - i);
  if (!BuildLh5Table(d, kLh5CharCount, d.char_length, kLh5CharTableBits, d.char_table)) {
    DecoderFatal(kBadTable);
  }
}

void ReadBlockHead(Lh5Decoder& d) {
  d.items_left = GetBits(d.bits, 16);
  ReadSmallLengths(d, kLh5LengthCodeCount, 5, true);
  ReadCharLengths(d);
  ReadSmallLengths(d, kLh5PositionCount, 4, false);
}

inline unsigned DecodeChar(Lh5Decoder& d) {
  if (d.items_left == 0) ReadBlockHead(d);
  --d.items_left;
  uint16_t look = PeekBits(d.bits);
  unsigned c = d.char_table[look >> 4];
  if (c >= kLh5CharCount) c = WalkTree(d, c, kLh5CharCount, look, 1u << 3);
  ConsumeBits(d.bits, d.char_length[c]);
  return c;
}

// The distance code: 0, or 2^(p-1) plus p - 1 more bits for position symbol p.
inline unsigned DecodePosition(Lh5Decoder& d) {
  uint16_t look = PeekBits(d.bits);
  unsigned p = d.small_table[look >> 8];
  if (p >= kLh5PositionCount) p = WalkTree(d, p, kLh5PositionCount, look, 1u << 7);
  ConsumeBits(d.bits, d.small_length[p]);
  if (p <= 1) return p;
  return (1u << (p - 1)) + GetBits(d.bits, p - 1);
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
      for (uint32_t i = start[l]; i < next; ++i) table[i] = static_cast<uint16_t>(s);
    } else {
      uint32_t k = start[l];
      uint16_t* cell = &table[k >> shift];
      for (unsigned level = l - table_bits; level > 0; --level) {
        if (*cell == 0) {
          if (next_node >= node_limit) return false;
          d.left[next_node] = 0;
          d.right[next_node] = 0;
          *cell = static_cast<uint16_t>(next_node++);
        }
        cell = (k & branch_bit) != 0 ? &d.right[*cell] : &d.left[*cell];
        k <<= 1;
      }
      *cell = static_cast<uint16_t>(s);
    }
    start[l] = next;
  }
  return true;
}

void StartLh5Decoder(Lh5Decoder& d, FILE* in, uint32_t packed_size) {
  // A match that reaches before the first byte of the member reads zeros.
  std::memset(d.window, 0, sizeof d.window);
  d.copy_source = 0;
  d.pending = 0;
  d.items_left = 0;
  StartBitReader(d.bits, in, packed_size);
}

void DecodeLh5(Lh5Decoder& d, unsigned count) {
  if (count == 0) return;
  if (count > kLh5WindowSize) count = kLh5WindowSize;
  unsigned r = 0;
  unsigned source = d.copy_source;
  unsigned pending = d.pending;
  for (;;) {
    while (pending > 0) {
      d.window[r++] = d.window[source];
      source = (source + 1) & (kLh5WindowSize - 1);
      --pending;
      if (r == count) {
        d.copy_source = static_cast<uint16_t>(source);
        d.pending = static_cast<uint16_t>(pending);
        return;
      }
    }
    unsigned c = DecodeChar(d);
    if (c < 256) {
      d.window[r++] = static_cast<uint8_t>(c);
      if (r == count) {
        d.copy_source = static_cast<uint16_t>(source);
        d.pending = 0;
        return;
      }
    } else {
      pending = c - 253;
      source = (r - DecodePosition(d) - 1) & (kLh5WindowSize - 1);
    }
  }
}

}  // namespace bioslogo
