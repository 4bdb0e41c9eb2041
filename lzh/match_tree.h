// The match finder of the "-lh5-" encoder: a Patricia tree over the strings that start at
// the last 8191 positions of the text buffer.
//
// Node numbers: 0 is none; 1 to 8191 are branch nodes from a free list; 8192 + c is the
// root of the strings that begin with byte c; 8192 to 16383 are also leaves. Leaf p stands
// for the string at text position p when p < pos, else at p - 8192 (inserted before the last
// window step); stored positions follow the same rule.
//
// The children of node q under byte c form a doubly linked list whose head lives in `next`
// behind the node entries. A root has a head of its own for every byte (256 x 256 heads), so
// its list holds at most its one child there. The children of branches share 32768 heads
// hashed from (q, c), so their entries are told apart by their parent.
//
// A branch's position is the most recent position whose string passes through it. After a
// match of 4 or more the search starts below the root, and every branch above the starting
// node takes the new position. On long runs of equal bytes that is the same deep path again
// and again, so those positions are kept as a group: the branches on the path from
// `group_anchor` up to its root are marked in `in_group` and all stand for
// `group_position`. Moving the whole path to a newer position is then one store; the group is
// written out into `position` before anything would make it differ from the path.
#pragma once

#include <cstdint>
#include <cstring>

namespace bioslogo {

constexpr unsigned kWindowSize = 8192;
constexpr unsigned kMaxMatch = 256;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kTextBufferSize = 2 * kWindowSize + kMaxMatch;  // 16640
// Bytes behind the text buffer that wide compares may load but never use.
constexpr unsigned kTextBufferSlack = 8;

constexpr unsigned kTreeRoots = kWindowSize + 256;  // branches and roots
constexpr unsigned kTreeNodes = 2 * kWindowSize;    // branches and leaves
constexpr unsigned kTreeRootHeads = 256 * 256;      // one per (root, byte)
constexpr unsigned kTreeBranchHeadBits = 15;
constexpr unsigned kTreeBranchHeads = 1u << kTreeBranchHeadBits;  // hashed (branch, byte)
constexpr unsigned kTreeRootHeadBase = kTreeNodes;                // first list head
constexpr unsigned kTreeBranchHeadBase = kTreeRootHeadBase + kTreeRootHeads;
constexpr unsigned kTreeLinks = kTreeBranchHeadBase + kTreeBranchHeads;

struct MatchTree {
  uint8_t level[kTreeRoots];
  uint16_t child_count[kTreeRoots];
  uint16_t position[kWindowSize];
  uint16_t parent[kTreeNodes];
  // The previous entry of a sibling list, or the head (an index of `next`) for the first.
  uint32_t previous[kTreeNodes];
  // Below kTreeNodes: the next entry of the sibling list (for a free branch the next free
  // branch, for a replaced leaf the leaf that replaced it); from there on the list heads.
  uint16_t next[kTreeLinks];
  uint16_t free_head;
  uint8_t in_group[kWindowSize];
  bool group_active;
  uint16_t group_anchor;
  uint16_t group_position;
  // The result of the last insertion.
  unsigned match_length;
  unsigned match_position;
};

// An empty tree: root levels 1, no leaf in the tree, every branch free, every list empty.
void InitMatchTree(MatchTree& tree);

// Inserts the string at `pos` (8192 to 16383) of `text` (kTextBufferSize bytes plus
// kTextBufferSlack) and sets match_length and match_position to its longest match, at most
// 256 bytes, ties to the most recent position. Uses the previous match_length and
// match_position (those of pos - 1) for the shortcut after a match of 4 or more.
inline void InsertPosition(MatchTree& tree, const uint8_t* text, unsigned pos);

// Takes leaf `pos` out of the tree (its string starts 8192 bytes back and leaves the window).
inline void DeleteLeaf(MatchTree& tree, const uint8_t* text, unsigned pos);

// Out-of-line parts.
namespace match_tree_detail {
// Position `pos` for branch q and every branch above it.
void SetPathPosition(MatchTree& t, unsigned q, unsigned pos);
// Writes the group's position into its branches and ends the group.
void DissolveGroup(MatchTree& t);
}  // namespace match_tree_detail

// ---- inline definitions ----

namespace match_tree_detail {

// The list head of root q's children under byte c.
inline unsigned RootHead(unsigned q, unsigned c) {
  return kTreeRootHeadBase + ((q - kWindowSize) << 8) + c;
}

// The list head of branch q's children under byte c. Branch numbers come from the free list
// in no particular order, so the bytes only need to be spread over the high bits.
inline unsigned BranchHead(unsigned q, unsigned c) {
  return kTreeBranchHeadBase + ((q ^ (c << (kTreeBranchHeadBits - 8))) & (kTreeBranchHeads - 1));
}

// Root q's child under byte c, or 0: the list holds nothing else.
inline unsigned RootChildOf(const MatchTree& t, unsigned q, unsigned c) {
  return t.next[RootHead(q, c)];
}

inline unsigned BranchChildOf(MatchTree& t, unsigned q, unsigned c) {
  unsigned r = t.next[BranchHead(q, c)];
  t.parent[0] = static_cast<uint16_t>(q);  // ends the walk at 0
  while (t.parent[r] != q) r = t.next[r];
  return r;
}

// Puts r at the front of the list at head h as a child of q.
inline void AddChild(MatchTree& t, unsigned h, unsigned q, unsigned r) {
  const unsigned first = t.next[h];
  t.next[h] = static_cast<uint16_t>(r);
  t.next[r] = static_cast<uint16_t>(first);
  t.previous[first] = static_cast<uint32_t>(r);
  t.previous[r] = static_cast<uint32_t>(h);
  t.parent[r] = static_cast<uint16_t>(q);
  ++t.child_count[q];
}

// `fresh` takes the place of `old` in old's sibling list.
inline void TakePlace(MatchTree& t, unsigned old, unsigned fresh) {
  const unsigned p = t.previous[old];
  t.previous[fresh] = static_cast<uint32_t>(p);
  t.next[p] = static_cast<uint16_t>(fresh);
  const unsigned n = t.next[old];
  t.next[fresh] = static_cast<uint16_t>(n);
  t.previous[n] = static_cast<uint32_t>(fresh);
}

inline void Unlink(MatchTree& t, unsigned node) {
  const unsigned p = t.previous[node];
  const unsigned n = t.next[node];
  t.next[p] = static_cast<uint16_t>(n);
  t.previous[n] = static_cast<uint32_t>(p);
}

inline unsigned BranchPosition(const MatchTree& t, unsigned branch) {
  return t.in_group[branch] != 0 ? t.group_position : t.position[branch];
}

inline void SetBranchPosition(MatchTree& t, unsigned branch, unsigned pos) {
  if (t.in_group[branch] != 0) DissolveGroup(t);
  t.position[branch] = static_cast<uint16_t>(pos);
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

// `old` (a branch or leaf) gets a new parent branch of level m, whose other child is leaf
// pos; `old_start` is where a string below `old` starts.
inline void Split(MatchTree& t, const uint8_t* text, unsigned pos, unsigned old, unsigned m,
                  unsigned old_start) {
  // The new branch lands on the group's path when `old` is on it.
  if (old < kWindowSize && t.in_group[old] != 0) DissolveGroup(t);
  const unsigned fresh = t.free_head;
  t.free_head = t.next[fresh];
  t.child_count[fresh] = 0;
  TakePlace(t, old, fresh);
  t.parent[fresh] = t.parent[old];
  t.level[fresh] = static_cast<uint8_t>(m);
  t.position[fresh] = static_cast<uint16_t>(pos);
  AddChild(t, BranchHead(fresh, text[old_start + m]), fresh, old);
  AddChild(t, BranchHead(fresh, text[pos + m]), fresh, pos);
}

// A stored position as a text position: leaves and positions at or above pos were inserted
// before the last window step.
inline unsigned TextPosition(unsigned stored, unsigned pos) {
  return stored >= pos ? stored - kWindowSize : stored;
}

}  // namespace match_tree_detail

[[gnu::always_inline]] inline void InsertPosition(MatchTree& t, const uint8_t* text, unsigned pos) {
  using namespace match_tree_detail;
  // Kept in locals: the byte stores into the tree could otherwise alias them.
  unsigned length = t.match_length;
  unsigned q;
  unsigned r;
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
  } else {
    q = kWindowSize + text[pos];
    const unsigned c = text[pos + 1];
    r = RootChildOf(t, q, c);
    if (r == 0) {
      AddChild(t, RootHead(q, c), q, pos);
      t.match_length = 1;
      return;
    }
    length = 2;
  }

  // Here length <= the level of r (256 for a leaf): the bytes before it are known to agree.
  for (;;) {
    if (r >= kWindowSize) {
      const unsigned start = TextPosition(r, pos);
      length = CommonLength(text + pos, text + start, length, kMaxMatch);
      t.match_position = start;
      if (length < kMaxMatch) {
        t.match_length = length;
        Split(t, text, pos, r, length, start);
        return;
      }
      break;
    }
    const unsigned limit = t.level[r];
    const unsigned start = TextPosition(BranchPosition(t, r), pos);
    if (length < limit) {
      length = CommonLength(text + pos, text + start, length, limit);
      if (length < limit) {
        t.match_length = length;
        t.match_position = start;
        Split(t, text, pos, r, length, start);
        return;
      }
    }
    // A branch is at most 255 deep, so the search goes on below it.
    SetBranchPosition(t, r, pos);
    q = r;
    const unsigned c = text[pos + length];
    r = BranchChildOf(t, q, c);
    if (r == 0) {
      AddChild(t, BranchHead(q, c), q, pos);
      t.match_length = length;
      t.match_position = start;
      return;
    }
    ++length;
  }

  // A full 256-byte match: leaf pos replaces leaf r, and a later shortcut through r is sent
  // on to pos.
  t.match_length = kMaxMatch;
  TakePlace(t, r, pos);
  t.parent[pos] = static_cast<uint16_t>(q);
  t.parent[r] = 0;
  t.next[r] = static_cast<uint16_t>(pos);
}

[[gnu::always_inline]] inline void DeleteLeaf(MatchTree& t, const uint8_t* text, unsigned pos) {
  using namespace match_tree_detail;
  if (t.parent[pos] == 0) return;
  Unlink(t, pos);
  const unsigned r = t.parent[pos];
  t.parent[pos] = 0;
  if (r >= kWindowSize) return;
  if (--t.child_count[r] > 1) return;
  // One child left: it takes the branch's place and the branch goes back to the free list.
  const unsigned start = TextPosition(BranchPosition(t, r), pos);
  const unsigned s = BranchChildOf(t, r, text[start + t.level[r]]);
  Unlink(t, s);
  TakePlace(t, r, s);
  t.parent[s] = t.parent[r];
  if (t.in_group[r] != 0) {
    // The path loses this branch; the branches above it stay in the group.
    if (r == t.group_anchor) {
      if (t.parent[r] < kWindowSize) {
        t.group_anchor = t.parent[r];
      } else {
        t.group_active = false;
      }
    }
    t.in_group[r] = 0;
  }
  t.parent[r] = 0;
  t.next[r] = t.free_head;
  t.free_head = static_cast<uint16_t>(r);
}

}  // namespace bioslogo
