// SPDX-License-Identifier: GPL-3.0-or-later
// The match finder of the "-lh5-" encoder: a Patricia tree over the strings that start at
// the last 8191 positions of the text buffer.
//
// Node numbers: 0 is none; 1 to 8191 are branch nodes from a free list; 8192 + c is the
// root of the strings that begin with byte c; 8192 to 16383 are also leaves. Leaf p stands
// for the string at text position p when p < pos, else at p - 8192 (inserted before the last
// window step). Branch positions are text positions: the window step moves them along.
//
// Every branch q has a row of 256 child slots, one per byte: the child of q whose edge starts
// with byte c is child[q * 256 + c], or 0. The roots' rows lie behind the branches' and are
// turned around: the child of root 8192 + c under byte d is in slot kRootSlots + d * 256 + c,
// so that the two bytes of a string, read as a little-endian word, name it. Every node in
// the tree keeps the number of its own slot, 0 when it is not in the tree; its parent is that
// slot / 256 (for a child of a root: some root, which is all the tree asks of it), and
// unlinking or replacing it needs no byte of the text. A branch's row is all zero while the
// branch is free. Branches given back are taken again first; the others, never taken since
// the tree was initialised, follow in order and have their rows cleared when first taken.
//
// A branch's position is the most recent position whose string passes through it. After a
// match of 4 or more the search starts below the root, and every branch above the starting
// node takes the new position. On long runs of equal bytes that is the same deep path again
// and again, so those positions are kept as a group: the branches on the path from
// `group_anchor` up to its root hold position 0 and all stand for `group_position`. Moving
// the whole path to a newer position is then one store; the group is written out into
// `position` before anything would make it differ from the path. A search from a root meets
// the group only through the slot of its topmost branch, `group_top_slot`; a search that
// starts below the root starts at or below the group, so no step of a search looks for it.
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
constexpr unsigned kRootSlots = kWindowSize * 256;  // the first slot of the roots' rows
constexpr unsigned kTreeChildSlots = kTreeRoots * 256;

struct MatchTree {
  uint8_t level[kTreeRoots];  // roots 1, branches 2 to 255
  // For a branch in the tree: its number of children less one (1 to 255).
  uint8_t more_children[kWindowSize];
  uint16_t position[kWindowSize];  // 0 for the branches of the group
  // A branch's or leaf's slot in `child`; 0 when the leaf is not in the tree. The slot of a
  // leaf whose position is deleted is left as it was: the insertion of that same position
  // follows at once and sets it, and no search reaches the number in between.
  uint32_t slot[kTreeNodes];
  // For a free branch the next free branch; for a leaf replaced by a newer one, that leaf.
  uint16_t next[kTreeNodes];
  uint16_t child[kTreeChildSlots];
  uint16_t free_head;      // 0 when no branch given back is free
  uint16_t first_untaken;  // branches from here on were never taken: rows not cleared yet
  uint16_t group_anchor;   // 0 when there is no group
  uint16_t group_position;
  uint32_t group_top_slot;  // 0 when there is no group
};

// The result of an insertion: the longest match and where it starts. Kept by the caller, in
// locals: the byte stores into the tree could otherwise alias it.
struct Match {
  size_t length;
  size_t position;
};

// An empty tree: root levels 1, no leaf in the tree, every branch free, every root row empty.
void InitMatchTree(MatchTree& tree);

// Inserts the string at `pos` (8192 to 16383) of `text` (kTextBufferSize bytes plus
// kTextBufferSlack) and sets `match` to its longest match, at most 256 bytes, ties to the
// most recent position. Uses the previous `match` (that of pos - 1, its length possibly cut
// shorter) for the shortcut after a match of 4 or more; a length of 0 before the first.
inline void InsertPosition(MatchTree& tree, const uint8_t* text, size_t pos, Match& match);

// Takes leaf `pos` out of the tree (its string starts 8192 bytes back and leaves the window).
// The insertion of `pos` follows before any other insertion or deletion.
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
// The first branch never taken, with its row cleared.
size_t TakeUntakenBranch(MatchTree& t);
}  // namespace match_tree_detail

// ---- inline definitions ----

namespace match_tree_detail {

inline size_t Slot(size_t q, size_t c) {
  return (q << 8) | c;
}

// The slot under the root of text[at] for the byte text[at + 1]. Any order of the two bytes
// in the word would do: root slots are made here alone.
inline size_t RootSlot(const uint8_t* text, size_t at) {
  uint16_t word;
  std::memcpy(&word, text + at, 2);
  return kRootSlots + word;
}

inline size_t ParentOf(const MatchTree& t, size_t node) {
  return t.slot[node] >> 8;
}

// A leaf's text position: leaves at or above pos were inserted before the last window step.
inline size_t TextPosition(size_t stored, size_t pos) {
  return stored >= pos ? stored - kWindowSize : stored;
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
  if (q == t.group_anchor) {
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
    a = ParentOf(t, a);
  }
  SetLongPathPosition(t, q, pos);
}

inline void Link(MatchTree& t, size_t slot, size_t node) {
  t.child[slot] = static_cast<uint16_t>(node);
  t.slot[node] = static_cast<uint32_t>(slot);
}

// `old`, in `slot`, gets a new parent branch of level m, whose other child is leaf pos;
// `old_start` is where a string below `old` starts. `old` is on no group.
inline void Split(MatchTree& t, const uint8_t* text, size_t pos, size_t slot, size_t old, size_t m,
                  size_t old_start) {
  size_t fresh = t.free_head;
  if (fresh != 0) {
    t.free_head = t.next[fresh];
  } else {
    fresh = TakeUntakenBranch(t);
  }
  Link(t, slot, fresh);
  t.more_children[fresh] = 1;
  t.level[fresh] = static_cast<uint8_t>(m);
  t.position[fresh] = static_cast<uint16_t>(pos);
  Link(t, Slot(fresh, text[old_start + m]), old);
  Link(t, Slot(fresh, text[pos + m]), pos);
}

// Where a search stands: at `node`, in slot `slot`, with the first `length` bytes of the
// strings below it known to agree with the string at pos (length <= the level of node, 256
// for a leaf).
struct SearchPoint {
  size_t node;
  size_t slot;
  size_t length;
};

// After a match of 4 or more at `match_position` for pos - 1, cut to `length` + 1: the string
// at pos shares at least `length` bytes with the one at match_position + 1, so the search
// starts below the deepest node that short. The branches above it take position pos.
[[gnu::always_inline]] inline SearchPoint StartBelowRoot(MatchTree& t, size_t pos,
                                                         size_t match_position, size_t length) {
  size_t r = (match_position + 1) | kWindowSize;
  size_t slot;  // r's slot
  while ((slot = t.slot[r]) == 0) r = t.next[r];
  size_t q = slot >> 8;
  while (t.level[q] >= length) {
    r = q;
    slot = t.slot[q];
    q = slot >> 8;
  }
  if (q < kWindowSize) {
    SetPathPosition(t, q, pos);
  } else if (slot == t.group_top_slot) {
    DissolveGroup(t);  // the search goes down from the root, through the group's branches
  }
  return {r, slot, length};
}

// Goes down from branch `at.node` until the search ends at a leaf, where `at` is left, and
// returns true; every branch passed takes position pos. Returns false when the insertion is
// done on the way: pos is linked in and `match` set. No branch below here is on the group.
[[gnu::always_inline]] inline bool DescendBranches(MatchTree& t, const uint8_t* text, size_t pos,
                                                   Match& match, SearchPoint& at) {
  size_t r = at.node;
  size_t slot = at.slot;
  size_t length = at.length;
  for (;;) {
    const size_t limit = t.level[r];
    if (length < limit) [[unlikely]] {
      const size_t start = t.position[r];
      length = CommonLength(text + pos, text + start, static_cast<unsigned>(length),
                            static_cast<unsigned>(limit));
      if (length < limit) {
        match.length = length;
        match.position = start;
        Split(t, text, pos, slot, r, length, start);
        return false;
      }
    }
    // A branch is at most 255 deep, so the search goes on below it. The branch's old
    // position is wanted only when the search ends there.
    const size_t q = r;
    slot = Slot(q, text[pos + limit]);
    r = t.child[slot];
    length = limit + 1;
    if (r - 1 >= kWindowSize - 1) {  // no child, or a leaf
      const size_t start = t.position[q];
      t.position[q] = static_cast<uint16_t>(pos);
      if (r != 0) break;
      Link(t, slot, pos);
      ++t.more_children[q];
      match.length = limit;
      match.position = start;
      return false;
    }
    t.position[q] = static_cast<uint16_t>(pos);
  }
  at = {r, slot, length};
  return true;
}

// The search has ended at leaf `at.node`: pos splits its edge, or, on a full 256-byte match,
// takes its place.
[[gnu::always_inline]] inline void InsertAtLeaf(MatchTree& t, const uint8_t* text, size_t pos,
                                                Match& match, const SearchPoint& at) {
  const size_t r = at.node;
  const size_t start = TextPosition(r, pos);
  const size_t length =
      CommonLength(text + pos, text + start, static_cast<unsigned>(at.length), kMaxMatch);
  match.position = start;
  match.length = length;
  if (length < kMaxMatch) {
    Split(t, text, pos, at.slot, r, length, start);
    return;
  }
  // Leaf pos replaces leaf r, and a later shortcut through r is sent on to pos.
  Link(t, at.slot, pos);
  t.slot[r] = 0;
  t.next[r] = static_cast<uint16_t>(pos);
}

}  // namespace match_tree_detail

[[gnu::always_inline]] inline void InsertPosition(MatchTree& t, const uint8_t* text, size_t pos,
                                                  Match& match) {
  using namespace match_tree_detail;
  SearchPoint at;
  if (match.length >= 4) {
    at = StartBelowRoot(t, pos, match.position, match.length - 1);
  } else {
    const size_t slot = RootSlot(text, pos);
    const size_t r = t.child[slot];
    if (r == 0) {
      Link(t, slot, pos);
      match.length = 1;
      return;
    }
    // The search goes down from the root: through the group's branches, if it meets them.
    if (slot == t.group_top_slot) DissolveGroup(t);
    at = {r, slot, 2};
  }
  if (at.node >= kWindowSize || DescendBranches(t, text, pos, match, at)) {
    InsertAtLeaf(t, text, pos, match, at);
  }
}

[[gnu::always_inline]] inline void DeleteLeaf(MatchTree& t, const uint8_t* text, size_t pos) {
  using namespace match_tree_detail;
  const size_t leaf_slot = t.slot[pos];
  if (leaf_slot == 0) return;
  t.child[leaf_slot] = 0;
  if (leaf_slot >= kRootSlots) return;
  const size_t r = leaf_slot >> 8;
  if (--t.more_children[r] != 0) return;
  // One child left: it takes the branch's place and the branch goes back to the free list
  // with an empty row.
  const size_t stored = t.position[r];
  const bool on_group = stored == 0;
  const size_t start = on_group ? t.group_position : stored;
  const size_t own = Slot(r, text[start + t.level[r]]);
  const size_t s = t.child[own];
  t.child[own] = 0;
  const size_t r_slot = t.slot[r];
  Link(t, r_slot, s);
  if (on_group && r == t.group_anchor) {
    // The path loses this branch; the branches above it stay in the group.
    if (r_slot < kRootSlots) {
      t.group_anchor = static_cast<uint16_t>(r_slot >> 8);
    } else {
      t.group_anchor = 0;
      t.group_top_slot = 0;
    }
  }
  t.next[r] = t.free_head;
  t.free_head = static_cast<uint16_t>(r);
}

}  // namespace bioslogo::lzh
