// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/insert_plan.h"

#include <utility>

#include "core/bitmap_header.h"
#include "engine/fit_target.h"

namespace bioslogo::engine {

using core::ErrorCode;

// A header that cannot be read is no error here: the plan keeps its defaults, so the picture goes
// the way of conversion. The same happens to a bitmap of any other depth than 8 bits.
InsertPlan PlanInsert(ByteView picture, bool convert_always) {
  InsertPlan plan;
  const core::Result<core::BitmapHeader> header = core::ParseBitmapHeader(picture);
  if (convert_always || !header || header->type != core::kBitmapSignature ||
      header->bit_count != 8) {
    return plan;
  }
  // The sides as a logo's headers read them: the height may be negative (top line first).
  const int64_t width = header->signed_width;
  const int64_t height = header->signed_height;
  // Both sides are held in 64 bits, so negating even the lowest 32-bit height cannot overflow. A
  // height of -480 counts as 480 and passes; -481 means conversion.
  plan.as_it_is =
      width <= core::kMaxBitmapWidth && (height < 0 ? -height : height) <= core::kMaxBitmapHeight;
  return plan;
}

// Reads the answer from the facts and decodes nothing. Other problems in the facts pass as
// success, so a caller must still handle the errors of the steps that follow.
core::Status CheckBoard(const ImageFacts& facts, const InsertOptions& options) {
  if (options.bios_check && facts.problem == ErrorCode::kNoBitmapLogoCode) {
    return core::MakeError(ErrorCode::kNoBitmapLogoCode);
  }
  return {};
}

namespace {

// The options once the board is answered by the facts (CheckBoard): the insertion and the
// room do not look at the BIOS's code again.
InsertOptions Checked(const InsertOptions& options) {
  // Call this only after CheckBoard has passed: with the check off in this copy, FitTargetOf and
  // InsertLogo no longer refuse for the board.
  InsertOptions once = options;
  once.bios_check = false;
  return once;
}

}  // namespace

core::Status CheckConvertible(const ImageFacts& facts, const InsertOptions& options) {
  if (core::Status board = CheckBoard(facts, options); !board) return board;
  // The target is built for its error alone and then dropped; no candidate is packed.
  core::Result<FitTarget> target = FitTargetOf(facts, Checked(options));
  if (!target) return target.error();
  return {};
}

core::Result<InsertedLogo> InsertAsItIs(ByteView image, const ImageFacts& facts, ByteView bitmap,
                                        const InsertOptions& options) {
  if (core::Status board = CheckBoard(facts, options); !board) return board.error();
  InsertedLogo out;
  core::Result<Bytes> inserted = InsertLogo(image, bitmap, Checked(options), &out.member_length);
  if (!inserted) return inserted.error();
  out.image = std::move(*inserted);
  return out;
}

core::Error AsItIsRefused(ByteView image, ByteView bitmap, const InsertOptions& options,
                          core::Error refused) {
  // The insertion is run only to learn its error, and an image it makes is thrown away. The
  // options go in unchanged, since no facts have answered for the board.
  core::Result<Bytes> tried = InsertLogo(image, bitmap, options);
  return tried ? std::move(refused) : tried.error();
}

core::Result<FittedLogo> FitAndInsert(ByteView image, const ImageFacts& facts,
                                      const FitAndInsertRequest& request,
                                      const InsertOptions& options,
                                      const MakeBitmapInColours& make_bitmap,
                                      const FitProgress& progress) {
  if (core::Status board = CheckBoard(facts, options); !board) return board.error();
  core::Result<FitTarget> target = FitTargetOf(facts, Checked(options));
  if (!target) return target.error();
  // The first side and the smallest side keep their defaults: each search may go down to a longer
  // side of 64 pixels, and the first starts at the full size.
  ColourFitRequest fit_request;
  fit_request.size.width = request.width;
  fit_request.size.height = request.height;
  fit_request.size.room = target->room;
  fit_request.colours = request.colours;
  core::Result<FitResult> found =
      FindLargestFitInColours(fit_request, make_bitmap, target->member_length, progress);
  if (!found) return found.error();
  FittedLogo out;
  uint64_t length = 0;
  // The search only measured its candidates, so the winning bitmap is packed once more here, with
  // the same options, and placed in the image.
  core::Result<Bytes> inserted = InsertLogo(image, found->bitmap, Checked(options), &length);
  if (!inserted) return inserted.error();
  out.image = std::move(*inserted);
  out.fit = std::move(*found);
  return out;
}

}  // namespace bioslogo::engine
