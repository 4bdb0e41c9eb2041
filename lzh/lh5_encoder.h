// SPDX-License-Identifier: GPL-3.0-or-later
// The "-lh5-" encoder: LZ77 over an 8 KiB window with the matches of MatchTree, chosen with
// one position of look-ahead, coded by the block writer. It reads the whole input, counts
// its size and CRC-16, tells its observer of every 8 KiB window step, and stops early when
// the output would be no shorter than the input (the unpackable flag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/progress.h"
#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/match_tree.h"

namespace bioslogo::lzh {

// The work areas of one compression; fixed in size.
struct Lh5Encoder {
  // Zeroed when a compression starts, so that what the tree may compare past the end of
  // the input depends on the input alone; the slack serves wide compares.
  uint8_t text[kTextBufferSize + kTextBufferSlack];
  MatchTree tree;
  BlockWriter blocks;
  PackCounters counters;
  const uint8_t* input = nullptr;
  size_t input_left = 0;  // input bytes not yet taken into the text buffer
  core::PackObserver* observer = nullptr;
  unsigned pos = 0;   // 8192 to 16383
  int remaining = 0;  // bytes read but not yet passed over, from pos on
};

// Compresses `input` into `output` from its start. Afterwards encoder.counters describe the
// result: the packed data is the first counters.packed_size bytes of `output`, which never
// take more than the input's size (nor more than `output` holds: the data is unpackable
// then). The counters start from 0. `observer`, when given, hears OnWindowStep for every
// window step and OnLengthLimited for every shortening of a code. False, with nothing
// packed, when the item buffer cannot be had; it stays set aside until
// ReleaseBlockWriter(encoder.blocks).
[[nodiscard]] bool Lh5Encode(Lh5Encoder& encoder, std::span<const uint8_t> input,
                             std::span<uint8_t> output, core::PackObserver* observer = nullptr);

}  // namespace bioslogo::lzh
