// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/fit_target.h"

#include <memory>
#include <utility>

namespace bioslogo::engine {

using core::ErrorCode;

core::Result<FitTarget> FitTargetOf(Bytes image, const InsertOptions& options) {
  core::Result<ImageFacts> facts = InspectImage(image);
  if (!facts) return facts.error();
  if (!facts->can_take_logo) {
    // No room at all: not even the smallest candidate can fit.
    if (facts->problem == ErrorCode::kNoRoom) {
      return core::MakeError(ErrorCode::kLogoDoesNotFit, facts->room);
    }
    return facts->problem_error;
  }
  FitTarget target;
  target.room = LogoMemberBound(*facts);
  auto shared = std::make_shared<const Bytes>(std::move(image));
  // The BIOS's code is the same for every candidate and the inspection has looked at it
  // already: the check is left to the insertion only where it refuses the image, so the
  // system module is not decoded again for each candidate.
  InsertOptions each = options;
  each.bios_check = options.bios_check && facts->bitmap_logo == BitmapLogoSupport::kShowsNone;
  target.member_length = [shared, each](const Bytes& bitmap) -> core::Result<uint64_t> {
    uint64_t length = 0;
    core::Result<Bytes> inserted = InsertLogo(*shared, bitmap, each, &length);
    if (inserted) return length;
    const ErrorCode code = inserted.error().code;
    if (code == ErrorCode::kNoRoom || code == ErrorCode::kOverSizeLimit)
      return inserted.error().size;
    return inserted.error();
  };
  return target;
}

}  // namespace bioslogo::engine
