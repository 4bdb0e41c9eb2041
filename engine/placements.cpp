// SPDX-License-Identifier: GPL-3.0-or-later
// The placement codes of the modern faces: the table of core/placement.h, with "a" and "f"
// alone standing for the codes that /a and /f without a suffix choose.
#include <algorithm>
#include <vector>

#include "engine/engine.h"

namespace bioslogo::engine {

std::optional<uint16_t> PlacementFromCode(std::string_view code) {
  if (core::SamePlacementCode(code, core::kShortCodeWithMessages)) {
    code = core::kDefaultCodeWithMessages;
  }
  if (core::SamePlacementCode(code, core::kShortCodeLogoOnly)) code = core::kDefaultCodeLogoOnly;
  const int index = core::PlacementIndexOfCode(code);
  if (index < 0) return std::nullopt;
  return core::kPlacements[static_cast<size_t>(index)].word;
}

const PlacementChoice* PlacementForWord(uint16_t word) {
  return core::PlacementOfWord(word);
}

std::vector<PlacementChoice> DistinctPlacements() {
  std::vector<PlacementChoice> out;
  for (const PlacementChoice& c : core::kPlacements) {
    if (PlacementForWord(c.word) == &c) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const PlacementChoice& a, const PlacementChoice& b) {
    return a.word < b.word;
  });
  return out;
}

std::vector<PlacementGroup> PlacementGroups() {
  std::vector<PlacementGroup> groups = {{"The logo alone, while the machine boots", {}},
                                        {"The logo with the boot messages", {}}};
  for (const PlacementChoice& c : DistinctPlacements()) {
    groups[core::IsWithBootMessages(c.word) ? 1 : 0].placements.push_back(c);
  }
  return groups;
}

}  // namespace bioslogo::engine
