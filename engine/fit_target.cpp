// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/fit_target.h"

#include <utility>

namespace bioslogo::engine {

using core::ErrorCode;

core::Result<FitTarget> FitTargetOf(const ImageFacts& facts, const InsertOptions& options) {
  const bool board_only = facts.problem == ErrorCode::kNoBitmapLogoCode && !options.bios_check;
  if (!facts.can_take_logo && !board_only) {
    // No room at all: not even the smallest candidate can fit.
    if (facts.problem == ErrorCode::kNoRoom) {
      return core::MakeError(ErrorCode::kLogoDoesNotFit, facts.room);
    }
    return facts.problem_error;
  }
  FitTarget target;
  target.room = LogoMemberBound(facts);
  // A candidate is measured by packing it: the member goes in when it is shorter than the
  // room, and the image is not copied for it.
  InsertOptions each = options;
  each.observer = nullptr;
  target.member_length = [each](const Bytes& bitmap) { return LogoMemberLength(bitmap, each); };
  return target;
}

core::Result<FitTarget> FitTargetOf(Bytes image, const InsertOptions& options) {
  core::Result<ImageFacts> facts = InspectImage(image);
  if (!facts) return facts.error();
  return FitTargetOf(*facts, options);
}

}  // namespace bioslogo::engine
