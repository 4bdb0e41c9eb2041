// The insertion's placement tables: the suffix texts of /a and /f and their LogoPlacement
// codes. Plain data, shared by the command line and the engine's placement codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bioslogo::app {

constexpr int kPlacementCount = 17;

// The LogoPlacement code of a placement index (0 to 16).
uint16_t PlacementCode(int placement_index);

// The suffix texts (ended by an empty text) and their codes, in the same order.
extern const std::array<const char*, kPlacementCount + 1> kPlacementSuffixes;
extern const std::array<uint16_t, kPlacementCount> kPlacementCodes;

}  // namespace bioslogo::app
