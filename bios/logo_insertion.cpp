#include "bios/logo_insertion.h"

#include <algorithm>
#include <cstddef>

#include "core/format.h"

namespace bioslogo::bios {

uint8_t ByteSum8(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

core::Result<WorkingCopy> PrepareInsertion(std::span<const uint8_t> image, const WalkResult& walk) {
  if (!walk.Clean()) return walk.findings.front();
  // A walk in read mode does not call a logo that is not last a finding.
  if (walk.logo_not_last) {
    return core::MakeError(core::ErrorCode::kLogoNotLast, 0, 0, walk.logo_pos);
  }
  WorkingCopy copy;
  copy.bytes.assign(image.begin(), image.end());
  copy.logo_pos = walk.logo_pos;
  copy.resynced = walk.resynced;
  copy.image_sum = ByteSum8(image);
  // The walk looks at the first 4 GiB only; so does the room.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(image.size(), core::kMaxImageLength));
  if (copy.logo_pos >= end) return core::MakeError(core::ErrorCode::kTruncated);
  if (walk.logo_found) {
    // A last member's record ends before a byte of the image.
    if (walk.logo_record_length >= end - copy.logo_pos) {
      return core::MakeError(core::ErrorCode::kTruncated);
    }
    copy.old_logo_len = static_cast<uint32_t>(walk.logo_record_length);
    std::fill_n(copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.logo_pos), copy.old_logo_len,
                core::kFreeByte);
  }
  const auto from = copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.logo_pos);
  const auto stop = std::find_if(from, copy.bytes.begin() + static_cast<std::ptrdiff_t>(end),
                                 [](uint8_t b) { return b != core::kFreeByte; });
  copy.room = static_cast<uint32_t>(stop - from);
  return copy;
}

core::Result<WorkingCopy> PrepareInsertion(std::span<const uint8_t> image) {
  return PrepareInsertion(image, Walk(image, WalkMode::kInsertion));
}

core::Status CheckMemberFits(const WorkingCopy& copy, uint64_t member_length) {
  if (member_length >= copy.room) {
    return core::MakeError(core::ErrorCode::kNoRoom, copy.room, member_length);
  }
  if (!copy.resynced && member_length >= core::kLogoMemberLimit) {
    return core::MakeError(core::ErrorCode::kOverSizeLimit, core::kLogoMemberLimit, member_length);
  }
  return {};
}

core::Status PlaceLogoMember(WorkingCopy& copy, std::span<const uint8_t> member) {
  core::Status fits = CheckMemberFits(copy, member.size());
  if (!fits) return fits;
  // The room lies inside the copy, and the member is shorter than the room.
  std::copy(member.begin(), member.end(),
            copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.logo_pos));
  copy.placed_length = member.size();
  return {};
}

std::optional<uint64_t> KeepImageSum(WorkingCopy& copy) {
  // The member lies inside the room, and the room inside the copy.
  const uint64_t span = copy.placed_length > 0 ? copy.placed_length : copy.room;
  if (span == 0 || copy.logo_pos + span > copy.bytes.size()) return std::nullopt;
  const uint64_t at = copy.logo_pos + span - 1;
  uint8_t& balance = copy.bytes[static_cast<size_t>(at)];
  balance = static_cast<uint8_t>(balance + copy.image_sum - ByteSum8(copy.bytes));
  return at;
}

}  // namespace bioslogo::bios
