// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the module-walk fuzz target, shared with the regression replay: the walk in
// read and in insertion mode on arbitrary image bytes, and the working copy made from the
// latter. The results must describe the bytes truthfully: logo_pos and the room lie inside
// the image, and the working copy is the image with exactly the old logo record wiped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "core/format.h"

namespace bioslogo::fuzz {

inline void WalkCheck(bool ok) {
  if (!ok) __builtin_trap();
}

inline void FuzzModuleWalk(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> image(data, size);

  const bios::WalkResult read = bios::Walk(image, bios::WalkMode::kRead);
  if (!read.HeaderError()) {
    WalkCheck(read.logo_pos < size);
    WalkCheck(read.Clean() == read.logo_found);
    WalkCheck(!read.members.empty() && read.members.back().offset <= read.logo_pos);
  }
  // Header findings stand alone: the walk stops at the header that brings them.
  WalkCheck(!read.HeaderError() ||
            std::all_of(read.findings.begin(), read.findings.end(),
                        [](const core::Error& e) { return bios::IsHeaderFinding(e.code); }));

  const bios::WalkResult insert = bios::Walk(image, bios::WalkMode::kInsertion);
  WalkCheck(insert.HeaderError() == read.HeaderError());
  WalkCheck(insert.resynced == read.resynced);
  WalkCheck(insert.members.size() == read.members.size());
  if (read.HeaderError()) {
    WalkCheck(insert.findings.size() == read.findings.size());
    WalkCheck(!bios::PrepareInsertion(image, insert).ok());
    return;
  }
  WalkCheck(insert.logo_pos == read.logo_pos);
  WalkCheck(insert.logo_not_last == read.logo_not_last);
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, insert);
  WalkCheck(copy.ok() == !insert.logo_not_last);
  if (!copy) return;

  const bios::WorkingCopy& work = *copy;
  WalkCheck(work.bytes.size() == size);
  WalkCheck(work.logo_pos == insert.logo_pos);
  const uint64_t wiped_end = uint64_t{work.logo_pos} + work.old_logo_len;
  WalkCheck(wiped_end <= size);
  for (size_t i = 0; i < size; ++i) {
    bool wiped = i >= work.logo_pos && i < wiped_end;
    WalkCheck(work.bytes[i] == (wiped ? core::kFreeByte : image[i]));
  }
  const uint64_t room_end = uint64_t{work.logo_pos} + work.room;
  WalkCheck(room_end <= size);
  WalkCheck(work.room >= 1);  // logo_pos stands on a free byte or on the wiped logo
  for (uint64_t i = work.logo_pos; i < room_end; ++i) WalkCheck(work.bytes[i] == core::kFreeByte);
  WalkCheck(room_end == size || work.bytes[room_end] != core::kFreeByte);

  // A member that fits ends up inside the room, with at least one free byte behind it.
  bios::WorkingCopy placed = work;
  const std::span<const uint8_t> member = image.first(std::min<size_t>(size, work.room - 1));
  WalkCheck(bios::PlaceLogoMember(placed, member).ok() ==
            (work.resynced || member.size() < core::kLogoMemberLimit));
}

}  // namespace bioslogo::fuzz
