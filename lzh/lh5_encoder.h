// The "-lh5-" encoder: LZ77 over an 8 KiB window with the matches of MatchTree, chosen with
// one position of look-ahead, coded by the block writer. It reads the whole input, counts
// its size and CRC-16, writes a '.' to standard error for every 8 KiB window step, and stops
// early when the output would be no shorter than the input (the unpackable flag).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/match_tree.h"

namespace bioslogo {

// The work areas of one compression; fixed in size.
struct Lh5Encoder {
  // Zeroed when a compression starts, so that what the tree may compare past the end of
  // the input depends on the input alone; the slack serves wide compares.
  uint8_t text[kTextBufferSize + kTextBufferSlack];
  MatchTree tree;
  BlockWriter blocks;
  PackCounters counters;
  FILE* in = nullptr;
  unsigned pos = 0;   // 8192 to 16383
  int remaining = 0;  // bytes read but not yet passed over, from pos on
};

// Compresses `in` from its position into `out` from its position. Afterwards
// encoder.counters describe the result. The item buffer stays set aside until
// ReleaseBlockWriter(encoder.blocks).
void Lh5Encode(Lh5Encoder& encoder, FILE* in, FILE* out);

}  // namespace bioslogo
