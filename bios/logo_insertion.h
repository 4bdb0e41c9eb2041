// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a new logo member into a BIOS image, in memory. PrepareInsertion makes the working
// copy from the walk in insertion mode: the image with any old logo member wiped with 0xFF
// bytes, and the free room at the place where the new member starts. PlaceLogoMember then
// writes a member file (one logo member and its 0x00 trailer, as the member writer makes
// it) there, when it fits.
//
// The bytes of the result, with S the member file's length: before logo_pos as in the
// image; from logo_pos on the S bytes of the member file; up to logo_pos + room 0xFF bytes,
// at least one, which makes the new logo the last member for a later walk; then as in the
// image. No other byte changes but one: KeepImageSum then sets the one byte that gives the
// result the 8-bit sum of the image (a boot block that checks that sum stops the board
// otherwise).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bios/module_chain.h"
#include "core/result.h"

namespace bioslogo::bios {

struct WorkingCopy {
  std::vector<uint8_t> bytes;  // the image with the old logo member's record set to 0xFF
  uint32_t logo_pos = 0;       // where the new logo member starts
  // The run of 0xFF bytes in `bytes` from logo_pos on, counted after the wipe, up to the
  // first other byte or the end of the image.
  uint32_t room = 0;
  // The wiped logo member record's length (header size + packed size + 3); 0 without one.
  uint32_t old_logo_len = 0;
  bool resynced = false;  // the walk found a header only by resynchronisation
  uint8_t image_sum = 0;  // the 8-bit sum of every byte of the image the copy was made from
  // The length of the member file PlaceLogoMember put in; 0 while there is none (a clear).
  uint64_t placed_length = 0;
};

// The 8-bit sum of all the bytes.
uint8_t ByteSum8(std::span<const uint8_t> bytes);

// Where a new logo member of `image` would start and the room it would have there: the
// logo_pos, room, old_logo_len and resynced of its working copy, with the same errors,
// without making the copy.
struct InsertionRoom {
  uint32_t logo_pos = 0;
  uint32_t room = 0;
  uint32_t old_logo_len = 0;
  bool resynced = false;
};
core::Result<InsertionRoom> MeasureInsertionRoom(std::span<const uint8_t> image,
                                                 const WalkResult& walk);
// The same, walking the image itself.
core::Result<InsertionRoom> MeasureInsertionRoom(std::span<const uint8_t> image);

// The working copy of `image`, from the walk in insertion mode of the same image. A walk
// with findings gives its first finding as the error.
core::Result<WorkingCopy> PrepareInsertion(std::span<const uint8_t> image, const WalkResult& walk);
// The same, walking the image itself.
core::Result<WorkingCopy> PrepareInsertion(std::span<const uint8_t> image);

// Whether a member file of `member_length` bytes fits the copy:
//   kNoRoom         it is not shorter than the room (size: the length, value: the room);
//   kOverSizeLimit  the walk did not resynchronise and it is not shorter than
//                   core::kLogoMemberLimit (size: the length, value: the limit).
// The room test comes first.
core::Status CheckMemberFits(const WorkingCopy& copy, uint64_t member_length);

// Writes the member file into the copy at logo_pos, after the tests of CheckMemberFits
// (whose error it gives, leaving the copy as it was).
core::Status PlaceLogoMember(WorkingCopy& copy, std::span<const uint8_t> member);

// Gives the copy the 8-bit sum of the image again by setting one byte, and returns that
// byte's offset (nothing when the copy is empty or has no room). With a member placed it is
// the member's trailer, the last byte of the member file, which no walk reads; after a clear
// it is the last 0xFF of the free run at logo_pos, which a later walk then counts no more.
// Another member's trailer is never touched: the 0x5000:0000 module's second trailer byte
// is a sum of its own. A copy whose sum is already the image's keeps that byte as it is.
std::optional<uint64_t> KeepImageSum(WorkingCopy& copy);

}  // namespace bioslogo::bios
