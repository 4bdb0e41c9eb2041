// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios/logo_insertion.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/format.h"

namespace bioslogo::bios {
namespace {

constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;

uint64_t LoadWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The length of the run of 0xFF bytes in bytes[from, end).
size_t FreeRun(std::span<const uint8_t> bytes, size_t from, size_t end) {
  size_t at = from;
  while (end - at >= 8 && LoadWord(bytes.data() + at) == ~uint64_t{0}) at += 8;
  while (at < end && bytes[at] == core::kFreeByte) ++at;
  return at - from;
}

}  // namespace

uint8_t ByteSum8(std::span<const uint8_t> bytes) {
  // Eight bytes a step: the even and the odd bytes of each word both go into four 16-bit
  // lanes, up to 2 x 255 a step. Only a lane's low byte counts for the sum, so every 128
  // steps each lane is cut back to it, before it could carry into its neighbour.
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  uint64_t lanes = 0;
  while (left >= 8) {
    const size_t steps = std::min<size_t>(left / 8, 128);
    for (size_t i = 0; i < steps; ++i, p += 8) {
      const uint64_t w = LoadWord(p);
      lanes += (w & kEvenBytes) + ((w >> 8) & kEvenBytes);
    }
    lanes &= kEvenBytes;
    left -= steps * 8;
  }
  uint32_t sum = 0;
  for (; lanes != 0; lanes >>= 16) sum += static_cast<uint32_t>(lanes & 0xFF);
  for (; left > 0; --left) sum += *p++;
  return static_cast<uint8_t>(sum);
}

core::Result<InsertionRoom> MeasureInsertionRoom(std::span<const uint8_t> image,
                                                 const WalkResult& walk) {
  if (!walk.Clean()) return walk.findings.front();
  // A walk in read mode does not call a logo that is not last a finding.
  if (walk.logo_not_last) {
    return core::MakeError(core::ErrorCode::kLogoNotLast, 0, 0, walk.logo_pos);
  }
  InsertionRoom room;
  room.logo_pos = walk.logo_pos;
  room.resynced = walk.resynced;
  // The walk looks at the first 4 GiB only; so does the room.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(image.size(), core::kMaxImageLength));
  if (room.logo_pos >= end) return core::MakeError(core::ErrorCode::kTruncated);
  if (walk.logo_found) {
    // A last member's record ends before a byte of the image.
    if (walk.logo_record_length >= end - room.logo_pos) {
      return core::MakeError(core::ErrorCode::kTruncated);
    }
    room.old_logo_len = static_cast<uint32_t>(walk.logo_record_length);
  }
  // The wiped record is free room, and so is the run of 0xFF bytes behind it.
  const size_t behind = size_t{room.logo_pos} + room.old_logo_len;
  room.room = static_cast<uint32_t>(room.old_logo_len + FreeRun(image, behind, end));
  return room;
}

core::Result<InsertionRoom> MeasureInsertionRoom(std::span<const uint8_t> image) {
  return MeasureInsertionRoom(image, Walk(image, WalkMode::kInsertion));
}

core::Result<WorkingCopy> PrepareInsertion(std::span<const uint8_t> image, const WalkResult& walk) {
  core::Result<InsertionRoom> room = MeasureInsertionRoom(image, walk);
  if (!room) return room.error();
  WorkingCopy copy;
  copy.bytes.assign(image.begin(), image.end());
  copy.logo_pos = room->logo_pos;
  copy.room = room->room;
  copy.old_logo_len = room->old_logo_len;
  copy.resynced = room->resynced;
  copy.image_sum = ByteSum8(image);
  std::fill_n(copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.logo_pos), copy.old_logo_len,
              core::kFreeByte);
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
