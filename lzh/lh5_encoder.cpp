// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/lh5_encoder.h"

#include <cstring>

#include "lzh/crc16.h"
#include "lzh/wide_bytes.h"

namespace bioslogo::lzh {
namespace {

// Takes up to `count` bytes of the input into text[at]; fewer at the end of the input.
int ReadText(Lh5Encoder& e, unsigned at, unsigned count) {
  const size_t got = e.input_left < count ? e.input_left : count;
  if (got > 0) std::memcpy(e.text + at, e.input, got);
  e.input += got;
  e.input_left -= got;
  e.counters.original_size += static_cast<uint32_t>(got);
  e.counters.crc = Crc16Update(e.counters.crc, e.text + at, got);
  return static_cast<int>(got);
}

// The window step: text bytes 8192 to 16639 move to 0 to 8447 and up to 8192 bytes follow.
void StepWindow(Lh5Encoder& e) {
  MoveTextDown(e.text, e.text + kWindowSize, kWindowSize + kMaxMatch);
  MoveTreePositions(e.tree);
  e.remaining += ReadText(e, kWindowSize + kMaxMatch, kWindowSize);
  e.pos = kWindowSize;
  if (e.observer != nullptr) e.observer->OnWindowStep();
}

// The encoder's position, remaining count and last match live in locals while it runs: the
// byte stores of the tree and the item buffer would otherwise send them back to memory every
// time.
struct Cursor {
  size_t pos;
  int remaining;
  Match match;
};

[[gnu::always_inline]] inline void Advance(Lh5Encoder& e, Cursor& c) {
  --c.remaining;
  if (++c.pos == 2 * kWindowSize) {
    e.remaining = c.remaining;
    StepWindow(e);
    c.pos = e.pos;
    c.remaining = e.remaining;
  }
  DeleteLeaf(e.tree, e.text, c.pos);
  InsertPosition(e.tree, e.text, c.pos, c.match);
}

// Match lengths never reach past the end of the input.
[[gnu::always_inline]] inline void CutMatch(Cursor& c) {
  if (c.remaining >= 0 && c.match.length > static_cast<size_t>(c.remaining)) {
    c.match.length = static_cast<size_t>(c.remaining);
  }
}

}  // namespace

bool Lh5Encode(Lh5Encoder& e, std::span<const uint8_t> input, std::span<uint8_t> output,
               core::PackObserver* observer) {
  e.counters = PackCounters{};
  if (!StartBlockWriter(e.blocks, output, &e.counters, observer)) return false;
  ClearBytes(e.text, sizeof e.text);
  InitMatchTree(e.tree);
  e.input = input.data();
  e.input_left = input.size();
  e.observer = observer;

  e.remaining = ReadText(e, kWindowSize, kWindowSize + kMaxMatch);
  e.pos = kWindowSize;
  Cursor c{e.pos, e.remaining, Match{0, 0}};
  InsertPosition(e.tree, e.text, c.pos, c.match);
  CutMatch(c);

  while (c.remaining > 0 && !e.counters.unpackable) {
    size_t last_length = c.match.length;
    const size_t last_position = c.match.position;
    Advance(e, c);
    CutMatch(c);
    if (c.match.length > last_length || last_length < kMinMatch) {
      AddLiteral(e.blocks, e.text[c.pos - 1]);
    } else {
      // The earlier match wins ties; the distance is taken modulo the window, which also
      // covers a window step in between.
      AddMatch(e.blocks, static_cast<unsigned>(last_length + (256 - kMinMatch)),
               static_cast<unsigned>((c.pos - last_position - 2) & (kWindowSize - 1)));
      while (--last_length > 0) Advance(e, c);
      CutMatch(c);
    }
  }
  e.pos = static_cast<unsigned>(c.pos);
  e.remaining = c.remaining;
  FinishBlockWriter(e.blocks);
  return true;
}

}  // namespace bioslogo::lzh
