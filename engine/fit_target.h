// SPDX-License-Identifier: GPL-3.0-or-later
// What the fit search needs of a BIOS image: the room a new logo member must be shorter than
// (the image's room, and the size limit of an image found without resynchronisation), and
// the length of the member that the insertion with given options makes of a bitmap,
// measured by packing alone.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "engine/engine.h"
#include "engine/fit_search.h"

namespace bioslogo::engine {

// An image that cannot take a logo gives the reason (kNoBitmapLogoCode only with the BIOS
// check of `options`); one without room for any member gives kLogoDoesNotFit with the room
// as its value.
struct FitTarget {
  uint64_t room = 0;
  MemberLength member_length;
};
core::Result<FitTarget> FitTargetOf(const ImageFacts& facts, const InsertOptions& options);
// The same for an image not inspected yet.
core::Result<FitTarget> FitTargetOf(Bytes image, const InsertOptions& options);

}  // namespace bioslogo::engine
