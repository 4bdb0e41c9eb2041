// SPDX-License-Identifier: GPL-3.0-or-later
// The fit search: the largest size of a picture, aspect kept, whose logo member fits the
// room of a BIOS image. Each candidate is made into a bitmap and measured by the caller's
// callbacks (the insertion says how long the logo member of a bitmap would be), so the
// search itself knows neither pictures nor images; it prints nothing.
//
// The search packs as few candidates as it can: the full size first; when that does not
// fit, a guess from the bytes per pixel of that try (or along the line through the two
// smallest misses), then, above a size that fits, guesses from that size's bytes per pixel,
// and a halving where two guesses in a row do not close in fast enough. A candidate's longer
// side is what the search varies.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/result.h"

namespace bioslogo::engine {

// The bitmap file of the picture at width x height.
using MakeBitmap =
    std::function<core::Result<std::vector<uint8_t>>(uint32_t width, uint32_t height)>;
// The length of the logo member that the insertion would make of this bitmap (for the
// engine: InsertLogo's kNoRoom gives it as the error's size).
using MemberLength = std::function<core::Result<uint64_t>(const std::vector<uint8_t>& bitmap)>;

// One packed candidate, for a progress line.
struct FitStep {
  int pack = 0;  // 1 for the first candidate
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t member_length = 0;
  uint64_t room = 0;
  bool fits = false;
};
using FitProgress = std::function<void(const FitStep&)>;

struct FitRequest {
  uint32_t width = 0;  // the largest size the picture may take
  uint32_t height = 0;
  // A member fits when it is shorter than this: the room of the image, or the size limit of
  // an image without resynchronisation when that is smaller.
  uint64_t room = 0;
  // The search gives up below this length of the longer side.
  uint32_t min_longer_side = 64;
};

struct FitResult {
  std::vector<uint8_t> bitmap;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t member_length = 0;
  int packs = 0;  // candidates measured
};

// The size of a width x height picture whose longer side is `longer` (at least 1 on each
// side, the shorter one rounded to the nearest pixel).
struct FitSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
FitSize SizeWithLongerSide(uint32_t width, uint32_t height, uint32_t longer);

// The largest fitting candidate. Errors of the callbacks pass up unchanged; when not even
// the smallest candidate fits: kLogoDoesNotFit with value = the room and size = the
// smallest member's length.
core::Result<FitResult> FindLargestFit(const FitRequest& request, const MakeBitmap& make_bitmap,
                                       const MemberLength& member_length,
                                       const FitProgress& progress = {});

}  // namespace bioslogo::engine
