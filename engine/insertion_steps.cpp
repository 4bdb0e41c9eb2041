// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/insertion_steps.h"

#include <algorithm>

#include "bios/logo_extraction.h"
#include "engine/engine.h"
#include "picture/bitmap_check.h"
#include "picture/logo_data.h"
#include "picture/rle8_expansion.h"

namespace bioslogo::engine {

using core::ErrorCode;
using core::MakeError;

namespace {

// The error for a listener that answers false: each step that asks it ends the insertion at once
// with this code.
core::Error Stopped() {
  return MakeError(ErrorCode::kCannotWrite);
}

}  // namespace

core::Result<Bytes> MakeLogoData(ByteView bitmap, const InsertOptions& options,
                                 ChangeObserver* observer) {
  // Stands in when no observer is given, so the calls below need no null test.
  ChangeObserver nobody;
  ChangeObserver& listener = observer != nullptr ? *observer : nobody;
  picture::CheckOptions check;
  check.accept_unsigned = options.accept_unsigned;
  check.exact_info_header = options.exact_info_header;
  core::Result<picture::BitmapHeaders> headers = picture::CheckBitmapHeaders(bitmap, check);
  if (!headers) return headers.error();
  // The expanded copy of an RLE8 file is made before the size tests, and the conversion
  // takes the copy.
  Bytes source;
  if (headers->rle8) {
    if (!listener.Expanding()) return Stopped();
    core::Result<Bytes> copy = picture::ExpandRle8(bitmap);
    if (!copy) return copy.error();
    if (!listener.Expanded(*copy)) return Stopped();
    source = std::move(*copy);
  }
  // The test reads the file as it was given, for RLE8 too, and not the expanded copy. A plain
  // bitmap is copied only once it has passed.
  core::Status size = picture::CheckBitmapSize(bitmap);
  if (!size) return size.error();
  if (!headers->rle8) source.assign(bitmap.begin(), bitmap.end());
  if (!listener.Converting()) return Stopped();
  return picture::BuildLogoData(std::move(source), options.gray, options.placement);
}

// Works on a copy of the image from the walk to the final check, so any failure leaves the
// caller's bytes as they were.
core::Result<Bytes> InsertLogoData(ByteView image, ByteView logo_data, const InsertOptions& options,
                                   uint64_t* member_length, ChangeObserver* observer) {
  ChangeObserver nobody;
  ChangeObserver& listener = observer != nullptr ? *observer : nobody;
  const bios::WalkResult walk = bios::Walk(image, bios::WalkMode::kInsertion);
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, walk);
  // The listener hears of the walk even when the preparation failed, then with a null copy; that
  // is why the error is returned only after this call.
  if (!listener.Walked(walk, copy ? &*copy : nullptr)) return Stopped();
  if (!copy) return copy.error();
  // Comes after the preparation's error, so an image with both problems reports the preparation's.
  if (options.bios_check && BiosBitmapLogoSupport(image) == BitmapLogoSupport::kShowsNone) {
    return MakeError(ErrorCode::kNoBitmapLogoCode);
  }

  // The placement is written into a private copy. These stamped bytes are what is packed and what
  // the new image is compared with; comparing with logo_data could fail wherever the stamp changed
  // it.
  Bytes stamped(logo_data.begin(), logo_data.end());
  picture::StampPlacement(stamped, options.placement);
  if (!listener.Packing(stamped)) return Stopped();
  // An observer in the options takes over the packing progress only; the other steps still report
  // to the listener.
  core::PackObserver* progress = options.observer != nullptr ? options.observer : observer;
  core::Result<lzh::PackedMember> member = lzh::PackMember(stamped, options.member_name, progress);
  if (!member) return core::About(core::Subject::kMember, member.error());
  // Set before the member is placed, so the caller learns the length even when the placing fails.
  if (member_length != nullptr) *member_length = member->bytes.size();
  if (!listener.Packed(*member)) return Stopped();

  // The member's trailer, its last byte, keeps the image's sum.
  core::Status placed = bios::PlaceLogoMember(*copy, member->bytes);
  if (!placed) return placed.error();
  (void)bios::KeepImageSum(*copy);
  // The new image must give back exactly the logo data that went in, and keep the sum.
  core::Status sound = CheckNewImage(copy->bytes, stamped, copy->image_sum);
  if (!sound) return sound.error();
  return std::move(copy->bytes);
}

// Walks the finished image afresh and unpacks its logo, taking nothing over from the insertion but
// the expected data and sum.
core::Status CheckNewImage(ByteView image, ByteView logo_data, uint8_t image_sum) {
  if (bios::ByteSum8(image) != image_sum) return MakeError(ErrorCode::kVerifyFailed);
  const bios::WalkResult walk = bios::Walk(image, bios::WalkMode::kRead);
  if (!walk.Clean()) return MakeError(ErrorCode::kVerifyFailed);
  core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(image, walk);
  if (!logo || logo->unknown_method) return MakeError(ErrorCode::kVerifyFailed);
  // With both ends given, std::equal also compares the lengths: data that is cut short or has
  // extra bytes fails.
  if (!std::equal(logo->data.begin(), logo->data.end(), logo_data.begin(), logo_data.end())) {
    return MakeError(ErrorCode::kVerifyFailed);
  }
  return {};
}

// Compares the sum alone; the image is not walked and no logo is looked for.
core::Status CheckClearedImage(ByteView image, uint8_t image_sum) {
  if (bios::ByteSum8(image) != image_sum) return MakeError(ErrorCode::kVerifyFailed);
  return {};
}

}  // namespace bioslogo::engine
