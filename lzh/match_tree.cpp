#include "lzh/match_tree.h"

namespace bioslogo {

void InitMatchTree(MatchTree& t) {
  std::memset(&t, 0, sizeof t);
  for (unsigned i = kWindowSize; i < kTreeRoots; ++i) t.level[i] = 1;
  for (unsigned i = 1; i < kWindowSize - 1; ++i) t.next[i] = static_cast<uint16_t>(i + 1);
  t.next[kWindowSize - 1] = 0;
  t.free_head = 1;
  t.group_active = false;
}

namespace match_tree_detail {

void Split(MatchTree& t, const uint8_t* text, unsigned pos, unsigned old) {
  // The new branch lands on the group's path when `old` is on it.
  if (old < kWindowSize && t.in_group[old] != 0) DissolveGroup(t);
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
  // Up from q until the group's path (or the root); these branches join the group.
  unsigned meet = q;
  while (meet < kWindowSize && t.in_group[meet] == 0) {
    t.in_group[meet] = 1;
    meet = t.parent[meet];
  }
  if (t.group_active) {
    // The old path's branches below the meeting point keep the old position.
    for (unsigned a = t.group_anchor; a != meet && a < kWindowSize; a = t.parent[a]) {
      t.position[a] = t.group_position;
      t.in_group[a] = 0;
    }
  }
  t.group_active = true;
  t.group_anchor = static_cast<uint16_t>(q);
  t.group_position = static_cast<uint16_t>(pos);
}

}  // namespace match_tree_detail
}  // namespace bioslogo
