// SPDX-License-Identifier: GPL-3.0-or-later
// Where the logo goes on the screen. A placement code is the text that names a placement
// ("f41", "a2": the insertion's suffix without its slash); a placement word is the 16-bit
// LogoPlacement value that logo data starts with. This table is the one list of both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/format.h"

namespace bioslogo::core {

struct Placement {
  const char* code;         // "f0" ... "f41", "a2", "a3"
  uint16_t word;            // the LogoPlacement word
  const char* description;  // the placement in plain words
};

// Every placement, in the order of the insertion's suffix table.
inline constexpr std::array<Placement, 17> kPlacements = {{
    {"f0", 0x0000, "centre"},
    {"f1", 0x0010, "top left"},
    {"f2", 0x0020, "top right"},
    {"f3", 0x0030, "bottom right"},
    {"f4", 0x0040, "bottom left"},
    {"f00", 0x0000, "centre"},
    {"f01", 0x0001, "centre, with the \"Booting Progress\" label"},
    {"f10", 0x0010, "top left"},
    {"f11", 0x0011, "top left, with the \"Booting Progress\" label"},
    {"f20", 0x0020, "top right"},
    {"f21", 0x0021, "top right, with the \"Booting Progress\" label"},
    {"f30", 0x0030, "bottom right"},
    {"f31", 0x0031, "bottom right, with the \"Booting Progress\" label"},
    {"f40", 0x0040, "bottom left"},
    {"f41", 0x0041, "bottom left, with the \"Booting Progress\" label"},
    {"a2", 0x0120, "top right, with the boot messages"},
    {"a3", 0x0130, "bottom right, with the boot messages"},
}};

// The codes that /a and /f without a suffix stand for.
inline constexpr std::string_view kDefaultCodeWithMessages = "a2";
inline constexpr std::string_view kDefaultCodeLogoOnly = "f0";
// The placement of a logo for which no code is given: kDefaultCodeLogoOnly, the table's first.
inline constexpr const Placement& kDefaultPlacement = kPlacements[0];
static_assert(std::string_view(kPlacements[0].code) == kDefaultCodeLogoOnly);

// The codes without a suffix: "a" (kDefaultCodeWithMessages) and "f" (kDefaultCodeLogoOnly).
inline constexpr std::string_view kShortCodeWithMessages = "a";
inline constexpr std::string_view kShortCodeLogoOnly = "f";

// The codes of kPlacements as help texts and errors list them, in the table's order: a run of
// more than two codes of one letter and length as its first and last ("f0-f4"), the others
// one by one; with `with_short_a`, kShortCodeWithMessages before the codes it stands among.
// "f0-f4, f00-f41, a, a2, a3" (with it) or "f0-f4, f00-f41, a2, a3".
std::string PlacementCodeList(bool with_short_a);

// The codes of kPlacements whose words carry the boot messages, joined by " and ": "a2 and a3".
std::string CodesWithBootMessages();

// Whether a placement word puts the logo on the screen together with the boot messages
// (bit 8, kPlacementWithMessages).
constexpr bool IsWithBootMessages(uint16_t word) {
  return (word & kPlacementWithMessages) != 0;
}

// The word with the boot messages taken away: the same place on a screen of its own.
constexpr uint16_t WithoutBootMessages(uint16_t word) {
  return static_cast<uint16_t>(word & ~kPlacementWithMessages);
}

// Whether two codes are the same, without regard to the case of ASCII letters.
constexpr bool SamePlacementCode(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The index in kPlacements of a code, compared without regard to ASCII case; -1 for a text
// that is no code of the table ("a" and "f" alone are none).
constexpr int PlacementIndexOfCode(std::string_view code) {
  for (size_t i = 0; i < kPlacements.size(); ++i) {
    if (SamePlacementCode(code, kPlacements[i].code)) return static_cast<int>(i);
  }
  return -1;
}

// The first placement of the table with this word, or nullptr for a word no code gives.
constexpr const Placement* PlacementOfWord(uint16_t word) {
  for (const Placement& p : kPlacements) {
    if (p.word == word) return &p;
  }
  return nullptr;
}

}  // namespace bioslogo::core
