// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/match_tree.h"

#include "lzh/wide_bytes.h"

namespace bioslogo::lzh {

void InitMatchTree(MatchTree& t) {
  for (unsigned i = kWindowSize; i < kTreeRoots; ++i) t.level[i] = 1;
  ClearBytes(t.slot + kWindowSize, kWindowSize * sizeof t.slot[0]);
  ClearBytes(t.position, sizeof t.position);
  ClearBytes(t.child + kRootSlots, (kTreeChildSlots - kRootSlots) * sizeof t.child[0]);
  t.free_head = 0;
  t.first_untaken = 1;
  t.group_top_slot = 0;
  t.group_anchor = 0;
  t.group_position = 0;
}

void MoveTreePositions(MatchTree& t) {
  // A branch in the tree passes through one of the last 8191 positions, 8193 to 16383, which
  // become 1 to 8191; the group keeps its 0, and free branches hold nothing of meaning. Every
  // stored position is below 16384, so the move clears bit 13, eight positions per step.
  using Lanes = uint16_t __attribute__((vector_size(16)));
  static_assert(kWindowSize % 8 == 0);
  for (unsigned i = 0; i < kWindowSize; i += 8) {
    Lanes v;
    std::memcpy(&v, t.position + i, sizeof v);
    v &= static_cast<uint16_t>(~kWindowSize);
    std::memcpy(t.position + i, &v, sizeof v);
  }
  t.group_position = static_cast<uint16_t>(t.group_position & ~kWindowSize);
}

namespace match_tree_detail {

size_t TakeUntakenBranch(MatchTree& t) {
  // At most 8190 branches are in the tree at once, so there is always one.
  const size_t branch = t.first_untaken++;
  using Block = uint8_t __attribute__((vector_size(16)));
  constexpr size_t kRowBytes = 256 * sizeof t.child[0];
  uint8_t* row = reinterpret_cast<uint8_t*>(t.child + Slot(branch, 0));
  const Block zero = {};
#pragma GCC unroll 32
  for (size_t at = 0; at < kRowBytes; at += sizeof zero) std::memcpy(row + at, &zero, sizeof zero);
  return branch;
}

void DissolveGroup(MatchTree& t) {
  for (size_t a = t.group_anchor; a < kWindowSize; a = ParentOf(t, a)) {
    t.position[a] = t.group_position;
  }
  t.group_anchor = 0;
  t.group_top_slot = 0;
}

void SetLongPathPosition(MatchTree& t, size_t q, size_t pos) {
  // Up from q, writing directly, until the group's path or the root.
  unsigned steps = 0;
  size_t meet = q;
  size_t top_slot = 0;
  while (meet < kWindowSize && t.position[meet] != 0) {
    t.position[meet] = static_cast<uint16_t>(pos);
    top_slot = t.slot[meet];
    meet = top_slot >> 8;
    ++steps;
  }
  if (meet < kWindowSize) {
    // The group's branches below the meeting point keep the old position; the path from q
    // to the meeting point joins the group, which now stands for q's path and keeps its top.
    for (size_t a = t.group_anchor; a != meet; a = ParentOf(t, a)) {
      t.position[a] = t.group_position;
    }
  } else if (steps >= kGroupMinimumPath) {
    // A long path of its own becomes the group, in the place of the old one.
    if (t.group_top_slot != 0) DissolveGroup(t);
    t.group_top_slot = static_cast<uint32_t>(top_slot);
  } else {
    return;  // a short path of its own stays written out
  }
  for (size_t a = q; a != meet; a = ParentOf(t, a)) t.position[a] = 0;
  t.group_anchor = static_cast<uint16_t>(q);
  t.group_position = static_cast<uint16_t>(pos);
}

}  // namespace match_tree_detail
}  // namespace bioslogo::lzh
