// SPDX-License-Identifier: GPL-3.0-or-later
// The module chain of a BIOS image: LZH members from offset 0 on, each followed by a trailer
// of one byte (two for the member loaded at 5000:0000), then free space of 0xFF bytes.
//
// Walk checks every member header and finds the logo member (load address 4000:0000) or the
// end of the chain. Where a header does not check out, it looks for one 0x10000 bytes
// further on, again and again (resynchronisation). It reads headers and the one byte behind
// each member record, never module data, and it reports what it met: the members whose
// headers passed, and every finding that stops a run, in the order it met them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace bioslogo::bios {

enum class WalkMode : uint8_t {
  kRead,       // taking the logo out: a chain without a logo is a finding
  kInsertion,  // putting a logo in: a logo that is not the last member is a finding
};

// A member whose header passed the checks, as the walk met it.
struct ChainMember {
  uint32_t offset = 0;
  std::string method;  // the five method bytes
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  uint16_t load_segment = 0;
  uint16_t load_offset = 0;
  std::string name;  // the name bytes, cut to what the header holds
};

struct WalkResult {
  WalkMode mode = WalkMode::kRead;
  // Every member whose header passed the checks, the logo member included, in chain order.
  std::vector<ChainMember> members;
  // What stops a run, in the order the walk met it. Several header findings may stand for
  // one header, in the order: kHeaderSizeZero, kBadAttribute, kBadLevel.
  //   kChainChecksum   no header checks out up to the end of the image; offset: where the
  //                    search stood then (at or beyond the end)
  //   kHeaderSizeZero, kBadAttribute, kBadLevel    offset: the header's offset
  //   kNoLogo          read mode only: the chain ends without a logo; offset: its end
  //   kLogoNotLast     insertion mode only; offset: the logo member's offset
  std::vector<core::Error> findings;
  // The logo member's offset, or the end of the chain when there is none (where a new logo
  // member starts). Not valid after a header finding.
  uint32_t logo_pos = 0;
  // The logo member's record: header size + packed size + 3 (its trailer included).
  uint64_t logo_record_length = 0;
  bool logo_found = false;
  bool logo_not_last = false;  // the logo's record is followed by something other than 0xFF
  bool resynced = false;       // a header was found only by resynchronisation

  // A header finding (kChainChecksum ... kBadLevel) is among the findings.
  bool HeaderError() const;
  // The walk found nothing that stops a run.
  bool Clean() const { return findings.empty(); }
};

// Walks the image. Bytes at or beyond 4 GiB count as lying past its end.
WalkResult Walk(std::span<const uint8_t> image, WalkMode mode);

// Whether the code is one of the findings of a member header that fails its checks.
bool IsHeaderFinding(core::ErrorCode code);

}  // namespace bioslogo::bios
