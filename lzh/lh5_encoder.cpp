#include "lzh/lh5_encoder.h"

#include <cstring>

#include "app/console.h"
#include "lzh/crc16.h"
#include "lzh/wide_bytes.h"

namespace bioslogo {

using lzh::Crc16Update;

namespace {

// Reads up to `count` bytes into text[at]; a short read is the end of the input.
int ReadText(Lh5Encoder& e, unsigned at, unsigned count) {
  const size_t got = std::fread(e.text + at, 1, count, e.in);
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
  PrintErr(".");
}

// The encoder's position and remaining count live in locals while it runs: the byte stores
// of the tree and the item buffer would otherwise send them back to memory every time.
struct Cursor {
  size_t pos;
  int remaining;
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
  InsertPosition(e.tree, e.text, c.pos);
}

// Match lengths never reach past the end of the input.
[[gnu::always_inline]] inline void CutMatch(Lh5Encoder& e, const Cursor& c) {
  if (c.remaining >= 0 && e.tree.match_length > static_cast<unsigned>(c.remaining)) {
    e.tree.match_length = static_cast<unsigned>(c.remaining);
  }
}

}  // namespace

void Lh5Encode(Lh5Encoder& e, FILE* in, FILE* out) {
  ClearBytes(e.text, sizeof e.text);
  InitMatchTree(e.tree);
  e.in = in;
  StartBlockWriter(e.blocks, out, &e.counters);

  e.remaining = ReadText(e, kWindowSize, kWindowSize + kMaxMatch);
  e.tree.match_length = 0;
  e.pos = kWindowSize;
  InsertPosition(e.tree, e.text, e.pos);
  Cursor c{e.pos, e.remaining};
  CutMatch(e, c);

  while (c.remaining > 0 && !e.counters.unpackable) {
    unsigned last_length = e.tree.match_length;
    const unsigned last_position = e.tree.match_position;
    Advance(e, c);
    CutMatch(e, c);
    if (e.tree.match_length > last_length || last_length < kMinMatch) {
      AddLiteral(e.blocks, e.text[c.pos - 1]);
    } else {
      // The earlier match wins ties; the distance is taken modulo the window, which also
      // covers a window step in between.
      AddMatch(e.blocks, last_length + (256 - kMinMatch),
               (c.pos - last_position - 2) & (kWindowSize - 1));
      while (--last_length > 0) Advance(e, c);
      CutMatch(e, c);
    }
  }
  e.pos = static_cast<unsigned>(c.pos);
  e.remaining = c.remaining;
  FinishBlockWriter(e.blocks);
}

}  // namespace bioslogo
