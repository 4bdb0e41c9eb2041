// SPDX-License-Identifier: GPL-3.0-or-later
// Taking the logo out of a BIOS image for the get and display runs: the walk in read mode
// finds the logo member, and the member reader decodes it. For a logo member that this
// system put in, the data is the logo data exactly as it went into the member, with the
// placement word in its first two bytes where a bitmap file has "BM".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bios/module_chain.h"
#include "core/format.h"
#include "core/result.h"

namespace bioslogo::bios {

struct ExtractedLogo {
  uint32_t logo_pos = 0;      // the logo member's offset
  std::vector<uint8_t> data;  // the member's uncompressed content
  // A method the member reader does not know ("-lh0-", "-lh4-" and "-lh5-" it does): the
  // data is empty.
  bool unknown_method = false;
  uint8_t method_byte = 0;  // the fourth method byte
};

// The logo of `image`, from the walk in read mode of the same image. Errors:
//   the walk's first finding (kNoLogo, a header finding) when it has any;
//   kMemberTooLarge   the logo declares more than `max_logo` bytes of data (value: the
//                     declared size); nothing is decoded;
//   kTruncated, kHeaderChecksum, kBadTable, kOutOfMemory   of the member reader.
core::Result<ExtractedLogo> ExtractLogo(std::span<const uint8_t> image, const WalkResult& walk,
                                        uint32_t max_logo = core::kMaxLogoDataBytes);
// The same, walking the image itself.
core::Result<ExtractedLogo> ExtractLogo(std::span<const uint8_t> image,
                                        uint32_t max_logo = core::kMaxLogoDataBytes);

}  // namespace bioslogo::bios
