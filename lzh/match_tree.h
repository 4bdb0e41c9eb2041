// The match finder of the "-lh5-" encoder: a Patricia tree over the strings that start at
// the last 8191 positions of the text buffer.
//
// Node numbers: 0 is none; 1 to 8191 are branch nodes from a free list; 8192 + c is the
// root of the strings that begin with byte c; 8192 to 16383 are also leaves. Leaf p stands
// for the string at text position p when p < pos, else at p - 8192 (inserted before the last
// window step). Branch positions are text positions: the window step moves them along.
//
// Every root and branch q has a row of 256 child slots, one per byte: the child of q whose
// edge starts with byte c is child[q * 256 + c], or 0. A node's own byte under its parent q
// is the byte at offset level[q] of any string below it, so unlinking and replacing a node
// need no sibling lists. A branch's row is all zero while the branch is free; rows of
// branches never taken since the tree was initialised are cleared when first taken.
//
// A branch's position is the most recent position whose string passes through it. After a
// match of 4 or more the search starts below the root, and every branch above the starting
// node takes the new position. On long runs of equal bytes that is the same deep path again
// and again, so those positions are kept as a group: the branches on the path from
// `group_anchor` up to its root hold position 0 and all stand for `group_position`. Moving
// the whole path to a newer position is then one store; the group is written out into
// `position` before anything would make it differ from the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/format.h"

namespace bioslogo::lzh {

constexpr unsigned kWindowSize = core::kLh5WindowSize;
constexpr unsigned kMaxMatch = core::kLh5MaxMatch;
constexpr unsigned kMinMatch = core::kLh5MinMatch;
constexpr unsigned kTextBufferSize = 2 * kWindowSize + kMaxMatch;  // 16640
// Bytes behind the text buffer that wide compares may load but never use.
constexpr unsigned kTextBufferSlack = 8;

constexpr unsigned kTreeRoots = kWindowSize + 256;  // branches and roots
constexpr unsigned kTreeNodes = 2 * kWindowSize;    // branches and leaves
constexpr unsigned kTreeChildSlots = kTreeRoots * 256;

struct MatchTree {
  uint8_t level[kTreeRoots];  // roots 1, branches 2 to 255
  uint16_t child_count[kWindowSize];
  uint16_t position[kWindowSize];  // 0 for the branches of the group
  uint16_t parent[kTreeNodes];     // 0 when the leaf or branch is not in the tree
  // For a free branch the next free branch; for a leaf replaced by a newer one, that leaf.
  uint16_t next[kTreeNodes];
  uint16_t child[kTreeChildSlots];
  uint16_t free_head;
  uint16_t first_untaken;  // branches from here on were never taken: rows not cleared yet
  bool group_active;
  uint16_t group_anchor;
  uint16_t group_position;
  // The result of the last insertion.
  unsigned match_length;
  unsigned match_position;
};

// An empty tree: root levels 1, no leaf in the tree, every branch free, every root row empty.
void InitMatchTree(MatchTree& tree);

// Inserts the string at `pos` (8192 to 16383) of `text` (kTextBufferSize bytes plus
// kTextBufferSlack) and sets match_length and match_position to its longest match, at most
// 256 bytes, ties to the most recent position. Uses the previous match_length and
// match_position (those of pos - 1) for the shortcut after a match of 4 or more.
inline void InsertPosition(MatchTree& tree, const uint8_t* text, size_t pos);

// Takes leaf `pos` out of the tree (its string starts 8192 bytes back and leaves the window).
inline void DeleteLeaf(MatchTree& tree, const uint8_t* text, size_t pos);

// After the window step has moved the text 8192 bytes down: the branch positions follow.
void MoveTreePositions(MatchTree& tree);

// Out-of-line parts.
namespace match_tree_detail {
// Position `pos` for branch q and every branch above it, when the path meets the group or
// is long: the group takes it over.
void SetLongPathPosition(MatchTree& t, size_t q, size_t pos);
// Writes the group's position into its branches and ends the group.
void DissolveGroup(MatchTree& t);
// Clears the row of a branch taken for the first time.
void ClearRow(MatchTree& t, size_t branch);
}  // namespace match_tree_detail

// ---- inline definitions ----

namespace match_tree_detail {

inline size_t Slot(size_t q, size_t c) {
  return (q << 8) | c;
}

// A leaf's text position: leaves at or above pos were inserted before the last window step.
inline size_t TextPosition(size_t stored, size_t pos) {
  return stored >= pos ? stored - kWindowSize : stored;
}

// A branch's position as stored; writes the group out first when the branch is on it, since
// its position is about to differ from the path's.
inline size_t TakeBranchPosition(MatchTree& t, size_t branch) {
  size_t stored = t.position[branch];
  if (stored == 0) {
    stored = t.group_position;
    DissolveGroup(t);
  }
  return stored;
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

constexpr unsigned kGroupMinimumPath = 16;

// Position `pos` for branch q and every branch above it.
inline void SetPathPosition(MatchTree& t, size_t q, size_t pos) {
  if (t.group_active && q == t.group_anchor) {
    t.group_position = static_cast<uint16_t>(pos);
    return;
  }
  // A short path of its own, the common case, is written out directly, in one pass. When it
  // meets the group or turns out long, the branches written so far held positions that were
  // not 0 and still do, so the long path sees them as it would have.
  size_t a = q;
  for (unsigned steps = 0; steps < kGroupMinimumPath; ++steps) {
    if (a >= kWindowSize) return;
    if (t.position[a] == 0) break;  // the group's path
    t.position[a] = static_cast<uint16_t>(pos);
    a = t.parent[a];
  }
  SetLongPathPosition(t, q, pos);
}

inline void Link(MatchTree& t, size_t slot, size_t q, size_t r) {
  t.child[slot] = static_cast<uint16_t>(r);
  t.parent[r] = static_cast<uint16_t>(q);
}

// `old`, the child of q in `slot`, gets a new parent branch of level m, whose other child is
// leaf pos; `old_start` is where a string below `old` starts. `old` is on no group.
inline void Split(MatchTree& t, const uint8_t* text, size_t pos, size_t q, size_t slot, size_t old,
                  size_t m, size_t old_start) {
  const size_t fresh = t.free_head;
  t.free_head = t.next[fresh];
  if (fresh >= t.first_untaken) ClearRow(t, fresh);
  Link(t, slot, q, fresh);
  t.child_count[fresh] = 2;
  t.level[fresh] = static_cast<uint8_t>(m);
  t.position[fresh] = static_cast<uint16_t>(pos);
  Link(t, Slot(fresh, text[old_start + m]), fresh, old);
  Link(t, Slot(fresh, text[pos + m]), fresh, pos);
}

}  // namespace match_tree_detail

[[gnu::always_inline]] inline void InsertPosition(MatchTree& t, const uint8_t* text, size_t pos) {
  using namespace match_tree_detail;
  // Kept in locals: the byte stores into the tree could otherwise alias them.
  size_t length = t.match_length;
  size_t q;
  size_t r;
  size_t slot;  // r's slot in q's row
  if (length >= 4) {
    // The string at pos shares at least length - 1 bytes with the one at
    // match_position + 1: start below the deepest node that short.
    --length;
    r = (t.match_position + 1) | kWindowSize;
    while ((q = t.parent[r]) == 0) r = t.next[r];
    while (t.level[q] >= length) {
      r = q;
      q = t.parent[q];
    }
    SetPathPosition(t, q, pos);
    slot = Slot(q, text[pos + t.level[q]]);
  } else {
    q = kWindowSize + text[pos];
    slot = Slot(q, text[pos + 1]);
    r = t.child[slot];
    if (r == 0) {
      Link(t, slot, q, pos);
      t.match_length = 1;
      return;
    }
    length = 2;
  }

  // Here length <= the level of r (256 for a leaf): the bytes before it are known to agree.
  for (;;) {
    if (r >= kWindowSize) {
      const size_t start = TextPosition(r, pos);
      length = CommonLength(text + pos, text + start, static_cast<unsigned>(length), kMaxMatch);
      t.match_position = static_cast<unsigned>(start);
      if (length < kMaxMatch) {
        t.match_length = static_cast<unsigned>(length);
        Split(t, text, pos, q, slot, r, length, start);
        return;
      }
      break;
    }
    const size_t limit = t.level[r];
    const size_t start = TakeBranchPosition(t, r);
    if (length < limit) {
      length = CommonLength(text + pos, text + start, static_cast<unsigned>(length),
                            static_cast<unsigned>(limit));
      if (length < limit) {
        t.match_length = static_cast<unsigned>(length);
        t.match_position = static_cast<unsigned>(start);
        Split(t, text, pos, q, slot, r, length, start);
        return;
      }
    }
    // A branch is at most 255 deep, so the search goes on below it.
    t.position[r] = static_cast<uint16_t>(pos);
    q = r;
    slot = Slot(q, text[pos + length]);
    r = t.child[slot];
    if (r == 0) {
      Link(t, slot, q, pos);
      ++t.child_count[q];
      t.match_length = static_cast<unsigned>(length);
      t.match_position = static_cast<unsigned>(start);
      return;
    }
    ++length;
  }

  // A full 256-byte match: leaf pos replaces leaf r, and a later shortcut through r is sent
  // on to pos.
  t.match_length = kMaxMatch;
  Link(t, slot, q, pos);
  t.parent[r] = 0;
  t.next[r] = static_cast<uint16_t>(pos);
}

[[gnu::always_inline]] inline void DeleteLeaf(MatchTree& t, const uint8_t* text, size_t pos) {
  using namespace match_tree_detail;
  const size_t r = t.parent[pos];
  if (r == 0) return;
  // Leaf pos stands for the string at pos - 8192.
  t.child[Slot(r, text[pos - kWindowSize + t.level[r]])] = 0;
  t.parent[pos] = 0;
  if (r >= kWindowSize) return;
  if (--t.child_count[r] > 1) return;
  // One child left: it takes the branch's place and the branch goes back to the free list
  // with an empty row.
  const size_t stored = t.position[r];
  const bool on_group = stored == 0;
  const size_t start = on_group ? t.group_position : stored;
  const size_t own = Slot(r, text[start + t.level[r]]);
  const size_t s = t.child[own];
  t.child[own] = 0;
  const size_t p = t.parent[r];
  Link(t, Slot(p, text[start + t.level[p]]), p, s);
  if (on_group && r == t.group_anchor) {
    // The path loses this branch; the branches above it stay in the group.
    if (p < kWindowSize) {
      t.group_anchor = static_cast<uint16_t>(p);
    } else {
      t.group_active = false;
    }
  }
  t.parent[r] = 0;
  t.next[r] = t.free_head;
  t.free_head = static_cast<uint16_t>(r);
}

}  // namespace bioslogo::lzh
