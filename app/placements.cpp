// The placement codes of the modern faces: the insertion's suffixes without the slash, with
// their LogoPlacement words from the command line's tables and their meaning in words.
#include <algorithm>
#include <array>
#include <cctype>

#include "app/engine.h"
#include "app/placement_tables.h"

namespace bioslogo::app {
namespace {

// Entry i describes the same placement as entry i of kPlacementSuffixes and kPlacementCodes, so
// the order here must follow those tables.
constexpr std::array<const char*, kPlacementCount> kWords = {
    "centre",
    "top left",
    "top right",
    "bottom right",
    "bottom left",
    "centre",
    "centre, with the \"Booting Progress\" label",
    "top left",
    "top left, with the \"Booting Progress\" label",
    "top right",
    "top right, with the \"Booting Progress\" label",
    "bottom right",
    "bottom right, with the \"Booting Progress\" label",
    "bottom left",
    "bottom left, with the \"Booting Progress\" label",
    "top right, with the boot messages",
    "bottom right, with the boot messages",
};

// Joins the three parallel tables by index once, at initialization. The functions below hand out
// views and pointers into this array.
const std::array<PlacementChoice, kPlacementCount> kChoices = [] {
  std::array<PlacementChoice, kPlacementCount> choices{};
  for (size_t i = 0; i < choices.size(); ++i) {
    choices[i] = PlacementChoice{kPlacementSuffixes[i], kPlacementCodes[i], kWords[i]};
  }
  return choices;
}();

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values other than EOF.
bool SameCode(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::span<const PlacementChoice> PlacementChoices() {
  return kChoices;
}

// A bare "a" or "f", in either case, stands for "a2" or "f0" before the table is searched. An
// unknown code gives nullopt.
std::optional<uint16_t> PlacementFromCode(std::string_view code) {
  if (SameCode(code, "a")) code = "a2";
  if (SameCode(code, "f")) code = "f0";
  for (const PlacementChoice& c : kChoices) {
    if (SameCode(code, c.code)) return c.word;
  }
  return std::nullopt;
}

// The first entry with the word wins, so later entries sharing it are never returned. The pointer
// stays valid for the run; null means no entry has the word.
const PlacementChoice* PlacementForWord(uint16_t word) {
  for (const PlacementChoice& c : kChoices) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

std::vector<PlacementChoice> DistinctPlacements() {
  std::vector<PlacementChoice> out;
  for (const PlacementChoice& c : kChoices) {
    // Keeps an entry only if it is the first with its word. The test compares addresses, so the
    // loop must bind by reference: a copy would never match.
    if (PlacementForWord(c.word) == &c) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const PlacementChoice& a, const PlacementChoice& b) {
    return a.word < b.word;
  });
  return out;
}

// Tests bit 8 alone: 0102h gives true, 0002h gives false.
bool WithBootMessages(uint16_t word) {
  return (word & 0x0100) != 0;
}

}  // namespace bioslogo::app
