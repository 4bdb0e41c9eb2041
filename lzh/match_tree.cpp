#include "lzh/match_tree.h"

#include <cstring>

namespace bioslogo {
namespace {

inline unsigned Head(unsigned q, unsigned c) {
  return kTreeHeadBase + q + (c << 4);
}

inline unsigned ChildOf(MatchTree& t, unsigned q, unsigned c) {
  unsigned r = t.next[Head(q, c)];
  t.parent[0] = static_cast<uint16_t>(q);  // ends the walk at 0
  while (t.parent[r] != q) r = t.next[r];
  return r;
}

inline void AddChild(MatchTree& t, unsigned q, unsigned c, unsigned r) {
  const unsigned h = Head(q, c);
  const unsigned first = t.next[h];
  t.next[h] = static_cast<uint16_t>(r);
  t.next[r] = static_cast<uint16_t>(first);
  t.previous[first] = static_cast<uint16_t>(r);
  t.previous[r] = static_cast<uint16_t>(h);
  t.parent[r] = static_cast<uint16_t>(q);
  ++t.child_count[q];
}

// `fresh` takes the place of `old` in old's sibling list.
inline void TakePlace(MatchTree& t, unsigned old, unsigned fresh) {
  unsigned p = t.previous[old];
  t.previous[fresh] = static_cast<uint16_t>(p);
  t.next[p] = static_cast<uint16_t>(fresh);
  unsigned n = t.next[old];
  t.next[fresh] = static_cast<uint16_t>(n);
  t.previous[n] = static_cast<uint16_t>(fresh);
}

inline void Unlink(MatchTree& t, unsigned node) {
  unsigned p = t.previous[node];
  unsigned n = t.next[node];
  t.next[p] = static_cast<uint16_t>(n);
  t.previous[n] = static_cast<uint16_t>(p);
}

void Split(MatchTree& t, const uint8_t* text, unsigned pos, unsigned old) {
  const unsigned fresh = t.free_head;
  t.free_head = t.next[fresh];
  t.child_count[fresh] = 0;
  TakePlace(t, old, fresh);
  t.parent[fresh] = t.parent[old];
  const unsigned m = t.match_length;
  t.level[fresh] = static_cast<uint8_t>(m);
  t.position[fresh] = static_cast<uint16_t>(pos);
  AddChild(t, fresh, text[t.match_position + m], old);
  AddChild(t, fresh, text[pos + m], pos);
}

// How many of the bytes at a[from] and b[from] onward agree, counted from `from` and
// stopping at `limit`. Loads 8 bytes at a time; the slack behind the text buffer covers the
// loads that reach past the limit.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned from, unsigned limit) {
  unsigned n = from;
  while (n < limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    const uint64_t diff = x ^ y;
    if (diff != 0) {
      n += static_cast<unsigned>(__builtin_ctzll(diff)) >> 3;
      return n < limit ? n : limit;
    }
    n += 8;
  }
  return limit;
}

}  // namespace

void InitMatchTree(MatchTree& t) {
  std::memset(&t, 0, sizeof t);
  for (unsigned i = kWindowSize; i < kTreeRoots; ++i) t.level[i] = 1;
  for (unsigned i = 1; i < kWindowSize - 1; ++i) t.next[i] = static_cast<uint16_t>(i + 1);
  t.next[kWindowSize - 1] = 0;
  t.free_head = 1;
}

void InsertPosition(MatchTree& t, const uint8_t* text, unsigned pos) {
  unsigned q;
  unsigned r;
  if (t.match_length >= 4) {
    // The string at pos shares at least match_length - 1 bytes with the one at
    // match_position + 1: start below the deepest node that short.
    --t.match_length;
    r = (t.match_position + 1) | kWindowSize;
    while ((q = t.parent[r]) == 0) r = t.next[r];
    while (t.level[q] >= t.match_length) {
      r = q;
      q = t.parent[q];
    }
    for (unsigned a = q; a < kWindowSize; a = t.parent[a]) {
      t.position[a] = static_cast<uint16_t>(pos);
    }
  } else {
    q = kWindowSize + text[pos];
    const unsigned c = text[pos + 1];
    r = ChildOf(t, q, c);
    if (r == 0) {
      AddChild(t, q, c, pos);
      t.match_length = 1;
      return;
    }
    t.match_length = 2;
  }

  for (;;) {
    unsigned limit;
    if (r >= kWindowSize) {
      limit = kMaxMatch;
      t.match_position = r;
    } else {
      limit = t.level[r];
      t.match_position = t.position[r];
    }
    if (t.match_position >= pos) t.match_position -= kWindowSize;
    if (t.match_length < limit) {
      const unsigned common =
          CommonLength(text + pos, text + t.match_position, t.match_length, limit);
      if (common < limit) {
        t.match_length = common;
        Split(t, text, pos, r);
        return;
      }
      t.match_length = limit;
    }
    if (t.match_length >= kMaxMatch) break;
    t.position[r] = static_cast<uint16_t>(pos);
    q = r;
    const unsigned c = text[pos + t.match_length];
    r = ChildOf(t, q, c);
    if (r == 0) {
      AddChild(t, q, c, pos);
      return;
    }
    ++t.match_length;
  }

  // A full 256-byte match: leaf pos replaces leaf r, and a later shortcut through r is sent
  // on to pos.
  TakePlace(t, r, pos);
  t.parent[pos] = static_cast<uint16_t>(q);
  t.parent[r] = 0;
  t.next[r] = static_cast<uint16_t>(pos);
}

void DeleteLeaf(MatchTree& t, const uint8_t* text, unsigned pos) {
  if (t.parent[pos] == 0) return;
  Unlink(t, pos);
  const unsigned r = t.parent[pos];
  t.parent[pos] = 0;
  if (r >= kWindowSize) return;
  if (--t.child_count[r] > 1) return;
  // One child left: it takes the branch's place and the branch goes back to the free list.
  unsigned start = t.position[r];
  if (start >= pos) start -= kWindowSize;
  const unsigned s = ChildOf(t, r, text[start + t.level[r]]);
  Unlink(t, s);
  TakePlace(t, r, s);
  t.parent[s] = t.parent[r];
  t.parent[r] = 0;
  t.next[r] = t.free_head;
  t.free_head = static_cast<uint16_t>(r);
}

}  // namespace bioslogo
