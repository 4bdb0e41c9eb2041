// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the member file: one LZH member holding the input ("-lh5-", or "-lh0-" when
// compression does not make it shorter) and the byte 0x00 that ends the archive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "core/result.h"

namespace bioslogo::lzh {

struct PackedMember {
  std::vector<uint8_t> bytes;  // the member file: header, data, the end byte 0x00
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  uint16_t crc = 0;
  bool stored = false;
  std::string stored_name;    // the name as the header holds it
  unsigned ratio_tenths = 0;  // PackRatio(packed_size, original_size)
};

// The member file of `input` under `member_name` (cut as MemberNameForHeader cuts it), with
// the logo's load address. `observer`, when given, hears of every window step of the
// encoder and every code it shortens to 16 bits. Errors: kOutOfMemory (the encoder's work
// areas or the member's bytes cannot be had), kMemberTooLarge (an input of 4 GiB or more,
// value: its size).
core::Result<PackedMember> PackMember(std::span<const uint8_t> input, std::string_view member_name,
                                      core::PackObserver* observer = nullptr);

// The name as the header stores it: its first core::kLzhMaxNameLength (229) bytes.
std::string MemberNameForHeader(std::string_view member_name);

// Packed size over uncompressed size in tenths of a percent, rounded half up, in 32-bit
// arithmetic (0 for an empty input).
unsigned PackRatio(uint32_t packed_size, uint32_t original_size);

}  // namespace bioslogo::lzh
