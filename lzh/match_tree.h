// The match finder of the "-lh5-" encoder: a Patricia tree over the strings that start at
// the last 8191 positions of the text buffer.
//
// Node numbers: 0 is none; 1 to 8191 are branch nodes from a free list; 8192 + c is the
// root of the strings that begin with byte c; 8192 to 16383 are also leaves. Leaf p stands
// for the string at text position p when p < pos, else at p - 8192 (inserted before the last
// window step); stored positions follow the same rule. The children of node q under byte c
// are a doubly linked list whose head is next[16384 + q + 16 * c]; heads can be shared, so
// entries are told apart by their parent.
#pragma once

#include <cstdint>

namespace bioslogo {

constexpr unsigned kWindowSize = 8192;
constexpr unsigned kMaxMatch = 256;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kTextBufferSize = 2 * kWindowSize + kMaxMatch;  // 16640
// Bytes behind the text buffer that wide compares may load but never use.
constexpr unsigned kTextBufferSlack = 8;

constexpr unsigned kTreeRoots = kWindowSize + 256;                      // branches and roots
constexpr unsigned kTreeNodes = 2 * kWindowSize;                        // branches and leaves
constexpr unsigned kTreeHeadBase = 2 * kWindowSize;                     // first list head
constexpr unsigned kTreeLinks = kTreeHeadBase + kTreeRoots + 16 * 255;  // 28912

struct MatchTree {
  uint8_t level[kTreeRoots];
  uint16_t child_count[kTreeRoots];
  uint16_t position[kWindowSize];
  uint16_t parent[kTreeNodes];
  uint16_t previous[kTreeNodes];
  uint16_t next[kTreeLinks];
  uint16_t free_head;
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
void InsertPosition(MatchTree& tree, const uint8_t* text, unsigned pos);

// Takes leaf `pos` out of the tree (its string starts 8192 bytes back and leaves the window).
void DeleteLeaf(MatchTree& tree, const uint8_t* text, unsigned pos);

}  // namespace bioslogo
