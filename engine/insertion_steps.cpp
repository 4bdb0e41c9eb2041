// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/insertion_steps.h"

#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "engine/engine.h"
#include "picture/bitmap_check.h"
#include "picture/logo_data.h"
#include "picture/rle8_expansion.h"

namespace bioslogo::engine {

using core::ErrorCode;
using core::MakeError;

core::Result<Bytes> MakeLogoData(ByteView bitmap, const InsertOptions& options,
                                 LogoDataSteps* steps) {
  LogoDataSteps none;
  LogoDataSteps& step = steps != nullptr ? *steps : none;
  picture::CheckOptions check;
  check.accept_unsigned = options.accept_unsigned;
  check.exact_info_header = options.exact_info_header;
  core::Result<picture::BitmapHeaders> headers = picture::CheckBitmapHeaders(bitmap, check);
  if (!headers) return headers.error();
  // The expanded copy of an RLE8 file is made before the size tests, and the conversion
  // takes the copy.
  Bytes source;
  if (headers->rle8) {
    if (!step.BeforeExpansion()) return MakeError(ErrorCode::kCannotWrite);
    core::Result<Bytes> copy = picture::ExpandRle8(bitmap);
    if (!copy) return copy.error();
    if (!step.Expanded(*copy)) return MakeError(ErrorCode::kCannotWrite);
    source = std::move(*copy);
  }
  core::Status size = picture::CheckBitmapSize(bitmap);
  if (!size) return size.error();
  if (!headers->rle8) source.assign(bitmap.begin(), bitmap.end());
  if (!step.BeforeConversion()) return MakeError(ErrorCode::kCannotWrite);
  return picture::BuildLogoData(std::move(source), options.gray, options.placement);
}

core::Status PlaceMember(bios::WorkingCopy& copy, ByteView member) {
  core::Status placed = bios::PlaceLogoMember(copy, member);
  if (!placed) return placed;
  (void)bios::KeepImageSum(copy);
  return {};
}

core::Status CheckNewImage(ByteView image, ByteView logo_data, uint8_t image_sum,
                           DecodedLogoHook inspect) {
  if (bios::ByteSum8(image) != image_sum) return MakeError(ErrorCode::kVerifyFailed);
  const bios::WalkResult walk = bios::Walk(image, bios::WalkMode::kRead);
  if (!walk.Clean()) return MakeError(ErrorCode::kVerifyFailed);
  core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(image, walk);
  if (!logo || logo->unknown_method) return MakeError(ErrorCode::kVerifyFailed);
  if (inspect != nullptr) inspect(logo->data);
  if (!std::equal(logo->data.begin(), logo->data.end(), logo_data.begin(), logo_data.end())) {
    return MakeError(ErrorCode::kVerifyFailed);
  }
  return {};
}

core::Status CheckClearedImage(ByteView image, uint8_t image_sum) {
  if (bios::ByteSum8(image) != image_sum) return MakeError(ErrorCode::kVerifyFailed);
  return {};
}

}  // namespace bioslogo::engine
