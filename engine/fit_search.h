// SPDX-License-Identifier: GPL-3.0-or-later
// The fit search: the largest size of a picture, aspect kept, whose logo member fits the
// room of a BIOS image. Each candidate is made into a bitmap and measured by the caller's
// callbacks (the insertion says how long the logo member of a bitmap would be), so the
// search itself knows neither pictures nor images; it prints nothing.
//
// The search packs as few candidates as it can: the full size first (or the side the request
// names); when that does not fit, a guess from the bytes per pixel of that try (or along the
// line through the two smallest misses), then, above a size that fits, guesses from that
// size's bytes per pixel, and a halving (by area) where two guesses in a row do not close in
// fast enough. A candidate's longer side is what the search varies.
//
// FindLargestFitInColours searches the size and the number of colours together. It keeps 256
// colours when they fit at a quarter of the box's area or more (the box: the largest size the
// picture may take). Otherwise it finds, for each colour count of a schedule (128, 64, 32 and
// 16), the largest size whose member fits, and keeps the result with the most pixels; among
// the results within a tenth of that, the one with the most colours. A photo in fewer colours
// looks like a poster, but it packs into far fewer bytes: on a small room, fewer colours give
// the larger picture.
#pragma once

#include <array>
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
  int colours = 0;  // 0 when the caller's bitmaps have a colour count of their own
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
  // The longer side tried first; 0: the full size.
  uint32_t first_side = 0;
};

struct FitResult {
  std::vector<uint8_t> bitmap;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t member_length = 0;
  int packs = 0;    // candidates measured
  int colours = 0;  // the colour count it was made in (0 for FindLargestFit)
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

// The colour counts that the fit tries after 256, most first.
inline constexpr std::array<int, 4> kColourSchedule = {128, 64, 32, 16};

// The bitmap file of the picture at width x height in at most `colours` colours.
using MakeBitmapInColours =
    std::function<core::Result<std::vector<uint8_t>>(uint32_t width, uint32_t height, int colours)>;

struct ColourFitRequest {
  FitRequest size;
  // Given (2 to 256): only the size is searched, in this many colours.
  int colours = 0;
};

// The largest fitting candidate by size and colours together, as the rule above keeps it.
// Errors of the callbacks pass up unchanged; when nothing fits even at the smallest size in
// the fewest colours: kLogoDoesNotFit with value = the room, size = the length of the last
// try's member and offset = its colour count.
core::Result<FitResult> FindLargestFitInColours(const ColourFitRequest& request,
                                                const MakeBitmapInColours& make_bitmap,
                                                const MemberLength& member_length,
                                                const FitProgress& progress = {});

}  // namespace bioslogo::engine
