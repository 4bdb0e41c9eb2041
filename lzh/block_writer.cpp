// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/block_writer.h"

#include <cstring>
#include <new>

namespace bioslogo::lzh {
namespace {

constexpr unsigned kCharCountBits = 9;
constexpr unsigned kLengthCodeCountBits = 5;
constexpr unsigned kPositionCountBits = 4;

void ClearCounters(BlockWriter& w) {
  std::memset(w.char_freq, 0, sizeof w.char_freq);
  std::memset(w.position_freq, 0, sizeof w.position_freq);
}

// The number of character/length lengths up to the last one that is not 0.
unsigned UsedCharLengths(const BlockWriter& w) {
  unsigned n = kCharLengthSymbols;
  while (n > 0 && w.char_length[n - 1] == 0) --n;
  return n;
}

// Calls emit(symbol, extra_width, extra_value) for each length-code symbol that sends the
// first `n` character/length lengths, in order: a length L that is not 0 is symbol L + 2; a
// maximal run of k zero lengths is k symbols 0 (k <= 2), symbol 1 with 4 bits k - 3 (3 to
// 18), symbol 0 then symbol 1 with 4 bits 15 (19), or symbol 2 with 9 bits k - 20 (20 on).
// Counting the frequencies and writing the lengths both walk the lengths this one way.
template <typename Emit>
void ForEachCharLengthSymbol(const BlockWriter& w, unsigned n, Emit emit) {
  unsigned i = 0;
  while (i < n) {
    unsigned length = w.char_length[i++];
    if (length != 0) {
      emit(length + 2, 0u, 0u);
      continue;
    }
    unsigned run = 1;
    while (i < n && w.char_length[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (unsigned k = 0; k < run; ++k) emit(0u, 0u, 0u);
    } else if (run <= 18) {
      emit(1u, 4u, run - 3);
    } else if (run == 19) {
      emit(0u, 0u, 0u);
      emit(1u, 4u, 15u);
    } else {
      emit(2u, kCharCountBits, run - 20);
    }
  }
}

void CountLengthCodeFrequencies(BlockWriter& w) {
  std::memset(w.length_code_freq, 0, sizeof w.length_code_freq);
  ForEachCharLengthSymbol(w, UsedCharLengths(w), [&w](unsigned symbol, unsigned, unsigned) {
    ++w.length_code_freq[symbol];
  });
}

void PutSmallCode(BlockWriter& w, BitSink& s, unsigned symbol) {
  PutBits(s, w.small_length[symbol], w.small_code[symbol]);
}

// Lengths of the length code (count width 5, zero run after index 2) or of the position
// code (count width 4, no zero run).
void WriteSmallLengths(BlockWriter& w, BitSink& s, unsigned alphabet, unsigned count_bits,
                       bool zero_run) {
  unsigned n = alphabet;
  while (n > 0 && w.small_length[n - 1] == 0) --n;
  PutBits(s, count_bits, n);
  unsigned i = 0;
  while (i < n) {
    unsigned length = w.small_length[i++];
    if (length <= 6) {
      PutBits(s, 3, length);
    } else {
      PutBits(s, length - 3, (1u << (length - 3)) - 2);
    }
    if (zero_run && i == 3) {
      while (i < 6 && w.small_length[i] == 0) ++i;
      PutBits(s, 2, (i - 3) & 3);
    }
  }
}

void WriteCharLengths(BlockWriter& w, BitSink& s) {
  const unsigned n = UsedCharLengths(w);
  PutBits(s, kCharCountBits, n);
  ForEachCharLengthSymbol(w, n, [&w, &s](unsigned symbol, unsigned width, unsigned value) {
    PutSmallCode(w, s, symbol);
    if (width != 0) PutBits(s, width, value);
  });
}

// The buffered items; false when the data turned out unpackable on the way. Without
// `kWatchRoom` the caller knows that every byte of them fits the room.
template <bool kWatchRoom>
bool WriteItemsAs(BlockWriter& w, BitSink& sink, unsigned item_count) {
  BitSink s = sink;  // a copy whose address is never taken
  const uint8_t* items = w.items.get();
  const uint8_t* char_length = w.char_length;
  const uint16_t* char_code = w.char_code;
  size_t at = 0;
  size_t i = 0;
  while (i < item_count) {
    size_t flags = items[at++];
    const size_t group_end = item_count - i < 8 ? size_t{item_count} : i + 8;
    for (; i < group_end; ++i, flags <<= 1) {
      if ((flags & 0x80u) != 0) {
        const size_t symbol = items[at] + size_t{256};
        PutBits(s, char_length[symbol], char_code[symbol]);
        const unsigned distance = static_cast<unsigned>(items[at + 1] << 8) | items[at + 2];
        at += 3;
        const unsigned bits = SignificantBits(distance);
        PutSmallCode(w, s, bits);
        if (bits > 1) PutBits(s, bits - 1, distance & (0xFFFFu >> (17 - bits)));
      } else {
        const size_t symbol = items[at++];
        PutBits(s, char_length[symbol], char_code[symbol]);
      }
      if (kWatchRoom && SinkUnpackable(s)) {
        sink = s;
        return false;
      }
    }
  }
  sink = s;
  return true;
}

// The number of bits the buffered items take with the block's codes.
uint64_t ItemBits(const BlockWriter& w) {
  uint64_t bits = 0;
  for (unsigned c = 0; c < kCharLengthSymbols; ++c)
    bits += uint64_t{w.char_freq[c]} * w.char_length[c];
  for (unsigned k = 0; k < kPositionSymbols; ++k) {
    bits += uint64_t{w.position_freq[k]} * (w.small_length[k] + (k > 1 ? k - 1 : 0));
  }
  return bits;
}

bool WriteItems(BlockWriter& w, BitSink& sink, unsigned item_count) {
  const uint64_t whole_bytes = (sink.bit_count + ItemBits(w)) / 8;
  if (sink.taken <= sink.room && whole_bytes <= sink.room - sink.taken) {
    return WriteItemsAs<false>(w, sink, item_count);
  }
  return WriteItemsAs<true>(w, sink, item_count);
}

void WriteBlock(BlockWriter& w) {
  unsigned root = MakeHuffmanCode(w.tree, kCharLengthSymbols, w.char_freq, w.char_length,
                                  w.char_code, w.observer);
  const unsigned item_count = w.char_freq[root];
  BitSink s = OpenSink(w.bits);
  PutBits(s, 16, item_count);
  if (root >= kCharLengthSymbols) {
    CountLengthCodeFrequencies(w);
    unsigned length_root = MakeHuffmanCode(w.tree, kLengthCodeSymbols, w.length_code_freq,
                                           w.small_length, w.small_code, w.observer);
    if (length_root >= kLengthCodeSymbols) {
      WriteSmallLengths(w, s, kLengthCodeSymbols, kLengthCodeCountBits, true);
    } else {
      PutBits(s, kLengthCodeCountBits, 0);
      PutBits(s, kLengthCodeCountBits, length_root);
    }
    WriteCharLengths(w, s);
  } else {
    PutBits(s, kLengthCodeCountBits, 0);
    PutBits(s, kLengthCodeCountBits, 0);
    PutBits(s, kCharCountBits, 0);
    PutBits(s, kCharCountBits, root);
  }

  unsigned position_root = MakeHuffmanCode(w.tree, kPositionSymbols, w.position_freq,
                                           w.small_length, w.small_code, w.observer);
  if (position_root >= kPositionSymbols) {
    WriteSmallLengths(w, s, kPositionSymbols, kPositionCountBits, false);
  } else {
    PutBits(s, kPositionCountBits, 0);
    PutBits(s, kPositionCountBits, position_root);
  }

  const bool complete = WriteItems(w, s, item_count);
  CloseSink(w.bits, s);
  if (complete) ClearCounters(w);
}

}  // namespace

bool StartBlockWriter(BlockWriter& writer, std::span<uint8_t> out, PackCounters* counters,
                      core::PackObserver* observer) {
  if (!writer.items) {
    // Where memory is short, smaller buffers are tried, down to the floor.
    for (unsigned size = kItemBufferStart; size >= kItemBufferFloor; size = (size / 10) * 9) {
      writer.items.reset(new (std::nothrow) uint8_t[size]);
      if (writer.items) {
        writer.items_size = size;
        break;
      }
    }
    if (!writer.items) return false;
  }
  writer.items[0] = 0;
  ClearCounters(writer);
  writer.write_pos = 0;
  writer.flag_pos = 0;
  writer.flag_mask = 0;
  writer.observer = observer;
  StartBitWriter(writer.bits, out, counters);
  return true;
}

bool OpenItemGroup(BlockWriter& w) {
  w.flag_mask = 0x80;
  if (w.write_pos >= w.items_size - 24) {
    WriteBlock(w);
    if (w.bits.counters->unpackable) return false;
    w.write_pos = 0;
  }
  w.flag_pos = w.write_pos;
  w.items[w.write_pos++] = 0;
  return true;
}

void FinishBlockWriter(BlockWriter& writer) {
  if (!writer.bits.counters->unpackable) {
    WriteBlock(writer);
    PutBits(writer.bits, 7, 0);
  }
}

void ReleaseBlockWriter(BlockWriter& writer) {
  writer.items.reset();
  writer.items_size = 0;
}

}  // namespace bioslogo::lzh
