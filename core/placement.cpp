// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/placement.h"

namespace bioslogo::core {

// Folds the placement table into short texts for people to read. The list is built by walking the
// table in runs of neighbouring codes with equal length and first letter, so it depends on the
// table's order.
std::string PlacementCodeList(bool with_short_a) {
  std::string out;
  auto add = [&out](std::string_view text) {
    if (!out.empty()) out += ", ";
    out += text;
  };
  auto same_kind = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && a.front() == b.front();
  };
  for (size_t first = 0; first < kPlacements.size();) {
    size_t end = first + 1;
    while (end < kPlacements.size() && same_kind(kPlacements[first].code, kPlacements[end].code)) {
      ++end;
    }
    const std::string_view code = kPlacements[first].code;
    // Tested once for each run, so "a" comes just before "a2".
    if (with_short_a && code.front() == kShortCodeWithMessages.front()) {
      add(kShortCodeWithMessages);
    }
    // f0 to f4 give 5 and become "f0-f4"; a2 and a3 give 2 and stay separate.
    if (end - first > 2) {
      add(std::string(code) + "-" + kPlacements[end - 1].code);
    } else {
      for (size_t i = first; i < end; ++i) add(kPlacements[i].code);
    }
    first = end;
  }
  return out;
}

std::string CodesWithBootMessages() {
  std::string out;
  for (const Placement& p : kPlacements) {
    if (!IsWithBootMessages(p.word)) continue;
    if (!out.empty()) out += " and ";
    out += p.code;
  }
  return out;
}

}  // namespace bioslogo::core
