#include "lzh/lh5_encoder.h"

#include <cstring>

#include "driver/console.h"
#include "lzh/crc16.h"

namespace bioslogo {
namespace {

// Reads up to `count` bytes into text[at]; a short read is the end of the input.
int ReadText(Lh5Encoder& e, unsigned at, unsigned count) {
  const size_t got = std::fread(e.text + at, 1, count, e.in);
  e.counters.original_size += static_cast<uint32_t>(got);
  e.counters.crc = Crc16Update(e.counters.crc, e.text + at, got);
  return static_cast<int>(got);
}

void CutMatch(Lh5Encoder& e) {
  if (e.remaining >= 0 && e.tree.match_length > static_cast<unsigned>(e.remaining)) {
    e.tree.match_length = static_cast<unsigned>(e.remaining);
  }
}

[[gnu::always_inline]] inline void Advance(Lh5Encoder& e) {
  --e.remaining;
  if (++e.pos == 2 * kWindowSize) {
    std::memmove(e.text, e.text + kWindowSize, kWindowSize + kMaxMatch);
    e.remaining += ReadText(e, kWindowSize + kMaxMatch, kWindowSize);
    e.pos = kWindowSize;
    PrintErr(".");
  }
  DeleteLeaf(e.tree, e.text, e.pos);
  InsertPosition(e.tree, e.text, e.pos);
}

}  // namespace

void Lh5Encode(Lh5Encoder& e, FILE* in, FILE* out) {
  std::memset(e.text, 0, sizeof e.text);
  InitMatchTree(e.tree);
  e.in = in;
  StartBlockWriter(e.blocks, out, &e.counters);

  e.remaining = ReadText(e, kWindowSize, kWindowSize + kMaxMatch);
  e.tree.match_length = 0;
  e.pos = kWindowSize;
  InsertPosition(e.tree, e.text, e.pos);
  CutMatch(e);

  while (e.remaining > 0 && !e.counters.unpackable) {
    unsigned last_length = e.tree.match_length;
    const unsigned last_position = e.tree.match_position;
    Advance(e);
    CutMatch(e);
    if (e.tree.match_length > last_length || last_length < kMinMatch) {
      AddLiteral(e.blocks, e.text[e.pos - 1]);
    } else {
      // The earlier match wins ties; the distance is taken modulo the window, which also
      // covers a window step in between.
      AddMatch(e.blocks, last_length + (256 - kMinMatch),
               (e.pos - last_position - 2) & (kWindowSize - 1));
      while (--last_length > 0) Advance(e);
      CutMatch(e);
    }
  }
  FinishBlockWriter(e.blocks);
}

}  // namespace bioslogo
