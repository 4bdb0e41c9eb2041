#include "lzh/match_tree.h"

#include "lzh/wide_bytes.h"

namespace bioslogo {

void InitMatchTree(MatchTree& t) {
  ClearBytes(&t, sizeof t);
  for (unsigned i = kWindowSize; i < kTreeRoots; ++i) t.level[i] = 1;
  for (unsigned i = 1; i < kWindowSize - 1; ++i) t.next[i] = static_cast<uint16_t>(i + 1);
  t.next[kWindowSize - 1] = 0;
  t.free_head = 1;
  t.group_active = false;
}

namespace match_tree_detail {

constexpr unsigned kGroupMinimumPath = 16;

void DissolveGroup(MatchTree& t) {
  for (unsigned a = t.group_anchor; a < kWindowSize; a = t.parent[a]) {
    t.position[a] = t.group_position;
    t.in_group[a] = 0;
  }
  t.group_active = false;
}

void SetPathPosition(MatchTree& t, unsigned q, unsigned pos) {
  if (q >= kWindowSize) return;  // a root: no branch above the search
  if (t.group_active && q == t.group_anchor) {
    t.group_position = static_cast<uint16_t>(pos);
    return;
  }
  // Up from q, writing directly, until the group's path or the root.
  unsigned steps = 0;
  unsigned meet = q;
  while (meet < kWindowSize && t.in_group[meet] == 0) {
    t.position[meet] = static_cast<uint16_t>(pos);
    meet = t.parent[meet];
    ++steps;
  }
  if (meet < kWindowSize) {
    // The group's branches below the meeting point keep the old position; the path from q
    // to the meeting point joins the group, which now stands for q's path.
    for (unsigned a = t.group_anchor; a != meet; a = t.parent[a]) {
      t.position[a] = t.group_position;
      t.in_group[a] = 0;
    }
  } else if (steps >= kGroupMinimumPath) {
    // A long path of its own becomes the group, in the place of the old one.
    if (t.group_active) DissolveGroup(t);
  } else {
    return;  // a short path of its own stays written out
  }
  for (unsigned a = q; a != meet; a = t.parent[a]) t.in_group[a] = 1;
  t.group_active = true;
  t.group_anchor = static_cast<uint16_t>(q);
  t.group_position = static_cast<uint16_t>(pos);
}

}  // namespace match_tree_detail
}  // namespace bioslogo
