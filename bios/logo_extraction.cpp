// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios/logo_extraction.h"

#include <utility>

#include "lzh/member_reader.h"

namespace bioslogo::bios {

// Turns a finished walk into the logo's content: walk findings and a missing logo return as errors
// before anything is decoded, then the member at logo_pos is unpacked.
core::Result<ExtractedLogo> ExtractLogo(std::span<const uint8_t> image, const WalkResult& walk,
                                        uint32_t max_logo) {
  // Relies on a walk that is not clean having at least one finding.
  if (!walk.Clean()) return walk.findings.front();
  if (!walk.logo_found) return core::MakeError(core::ErrorCode::kNoLogo, 0, 0, walk.logo_pos);
  core::Result<lzh::UnpackedMember> member = lzh::UnpackMember(image, walk.logo_pos, max_logo);
  if (!member) return member.error();
  ExtractedLogo logo;
  logo.logo_pos = walk.logo_pos;
  logo.data = std::move(member->data);
  // An unknown method is passed on as a successful result, so callers must test this flag.
  logo.unknown_method = member->unknown_method;
  logo.method_byte = member->method_byte;
  return logo;
}

core::Result<ExtractedLogo> ExtractLogo(std::span<const uint8_t> image, uint32_t max_logo) {
  return ExtractLogo(image, Walk(image, WalkMode::kRead), max_logo);
}

}  // namespace bioslogo::bios
