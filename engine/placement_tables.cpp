/*
 * Pairs placement codes with their words through two parallel arrays, so both must keep the same
 * order.
 */
#include "engine/placement_tables.h"

namespace bioslogo::app {

const std::array<const char*, kPlacementCount + 1> kPlacementSuffixes = {
    "f0",  "f1",  "f2",  "f3",  "f4",  "f00", "f01", "f10", "f11",
    "f20", "f21", "f30", "f31", "f40", "f41", "a2",  "a3",  ""};

const std::array<uint16_t, kPlacementCount> kPlacementCodes = {
    0x0000, 0x0010, 0x0020, 0x0030, 0x0040, 0x0000, 0x0001, 0x0010, 0x0011,
    0x0020, 0x0021, 0x0030, 0x0031, 0x0040, 0x0041, 0x0120, 0x0130};

uint16_t PlacementCode(int placement_index) {
  // An index out of range gives 0, which is also the word of "f0" and "f00".
  if (placement_index < 0 || placement_index >= kPlacementCount) return 0;
  return kPlacementCodes[static_cast<size_t>(placement_index)];
}

}  // namespace bioslogo::app
