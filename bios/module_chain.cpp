// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios/module_chain.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/byte_order.h"
#include "core/format.h"
#include "lzh/header.h"

namespace bioslogo::bios {
namespace {

using core::ErrorCode;

// The part of the image the walk may look at.
struct Chain {
  std::span<const uint8_t> bytes;

  explicit Chain(std::span<const uint8_t> image)
      : bytes(image.first(
            static_cast<size_t>(std::min<uint64_t>(image.size(), core::kMaxImageLength)))) {}

  uint64_t length() const { return bytes.size(); }

  // The byte at `position`, or -1 at the end of the image.
  int ByteAt(uint64_t position) const {
    return position < length() ? bytes[static_cast<size_t>(position)] : -1;
  }
};

// A header as the walk reads it: one block that covers every header size, with zeros where
// the image ends. A short header's fields are the bytes that follow it.
struct HeaderBlock {
  std::array<uint8_t, core::kLzhHeaderMaxBytes> bytes{};
  size_t got = 0;  // the bytes the image had

  void Read(const Chain& chain, uint64_t position) {
    bytes.fill(0);
    got = 0;
    if (position >= chain.length()) return;
    got = static_cast<size_t>(std::min<uint64_t>(chain.length() - position, bytes.size()));
    std::memcpy(bytes.data(), chain.bytes.data() + position, got);
  }

  size_t size() const { return bytes[core::kLzhSizeAt]; }
  // A header that the end of the image cuts short has no checksum that could match.
  bool ChecksumMatches() const {
    return got >= size() + 2 &&
           lzh::HeaderChecksum(bytes.data() + 2, size()) == bytes[core::kLzhChecksumAt];
  }
  uint32_t PackedSize() const { return core::ReadLe32(&bytes[core::kLzhPackedSizeAt]); }
  uint16_t LoadOffset() const { return core::ReadLe16(&bytes[core::kLzhLoadOffsetAt]); }
  uint16_t LoadSegment() const { return core::ReadLe16(&bytes[core::kLzhLoadSegmentAt]); }
};

ChainMember DescribeMember(uint64_t position, const HeaderBlock& h) {
  ChainMember m;
  m.offset = static_cast<uint32_t>(position);
  m.method.assign(reinterpret_cast<const char*>(&h.bytes[core::kLzhMethodAt]),
                  core::kLzhMethodBytes);
  m.packed_size = h.PackedSize();
  m.original_size = core::ReadLe32(&h.bytes[core::kLzhOriginalSizeAt]);
  m.load_offset = h.LoadOffset();
  m.load_segment = h.LoadSegment();
  // The name as far as the header itself reaches.
  size_t total = h.size() + 2;
  size_t room = total > core::kLzhNameAt ? total - core::kLzhNameAt : 0;
  size_t length = std::min<size_t>(h.bytes[core::kLzhNameLengthAt], room);
  m.name.assign(reinterpret_cast<const char*>(&h.bytes[core::kLzhNameAt]), length);
  return m;
}

void Finding(WalkResult& result, ErrorCode code, uint64_t offset) {
  result.findings.push_back(core::MakeError(code, 0, 0, offset));
}

}  // namespace

bool IsHeaderFinding(ErrorCode code) {
  return code == ErrorCode::kChainChecksum || code == ErrorCode::kHeaderSizeZero ||
         code == ErrorCode::kBadAttribute || code == ErrorCode::kBadLevel;
}

bool WalkResult::HeaderError() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const core::Error& e) { return IsHeaderFinding(e.code); });
}

WalkResult Walk(std::span<const uint8_t> image, WalkMode mode) {
  const Chain chain(image);
  WalkResult result;
  result.mode = mode;
  uint64_t position = 0;
  HeaderBlock header;
  for (;;) {
    // Find a header from `position` on, in steps of 0x10000 from where it was expected.
    for (;;) {
      if (position >= chain.length()) {
        Finding(result, ErrorCode::kChainChecksum, position);
        return result;
      }
      header.Read(chain, position);
      if (header.ChecksumMatches()) break;
      result.resynced = true;
      position += core::kResyncStep;
    }

    // Every check runs, so one header can bring several findings.
    const uint64_t size = header.size();
    if (size == 0) Finding(result, ErrorCode::kHeaderSizeZero, position);
    if (header.bytes[core::kLzhAttributeAt] != core::kLzhAttribute) {
      Finding(result, ErrorCode::kBadAttribute, position);
    }
    if (header.bytes[core::kLzhLevelAt] != core::kLzhLevel) {
      Finding(result, ErrorCode::kBadLevel, position);
    }
    if (!result.findings.empty()) return result;

    result.members.push_back(DescribeMember(position, header));

    const uint64_t packed = header.PackedSize();
    const uint16_t load_offset = header.LoadOffset();
    const uint16_t load_segment = header.LoadSegment();
    if (load_offset == core::kLogoLoadOffset && load_segment == core::kLogoLoadSegment) {
      result.logo_pos = static_cast<uint32_t>(position);
      result.logo_found = true;
      result.logo_record_length = size + packed + 3;
      if (chain.ByteAt(position + result.logo_record_length) != core::kFreeByte) {
        result.logo_not_last = true;
        if (mode == WalkMode::kInsertion) Finding(result, ErrorCode::kLogoNotLast, position);
      }
      return result;
    }

    const uint64_t trailer =
        (load_offset == 0x0000 && load_segment == core::kTrailer2LoadSegment) ? 2 : 1;
    const uint64_t next = position + size + 2 + packed + trailer;
    if (chain.ByteAt(next) == core::kFreeByte) {
      // The byte lies inside the image, so its offset fits in 32 bits.
      result.logo_pos = static_cast<uint32_t>(next);
      if (mode == WalkMode::kRead) Finding(result, ErrorCode::kNoLogo, next);
      return result;
    }
    position = next;
  }
}

}  // namespace bioslogo::bios
