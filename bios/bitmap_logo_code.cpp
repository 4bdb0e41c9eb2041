// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios/bitmap_logo_code.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "core/format.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"

namespace bioslogo::bios {
namespace {

// A system module larger than this is not one; it is not decoded.
constexpr uint32_t kMaxSystemModuleBytes = 16u << 20;

constexpr std::array<uint8_t, 8> kSetMode = {0xB8, 0x02, 0x4F, 0xBB, 0x01, 0x01, 0xCD, 0x10};
constexpr std::array<uint8_t, 8> kModeFacts = {0xB8, 0x01, 0x4F, 0xB9, 0x01, 0x01, 0xCD, 0x10};
constexpr std::array<uint8_t, 7> kBitCountCheck = {0x26, 0x8B, 0x45, 0x0E, 0x3D, 0x08, 0x00};

template <size_t N>
bool Holds(const std::vector<uint8_t>& data, const std::array<uint8_t, N>& sequence) {
  // Each place of the sequence's first byte, found by memchr, is compared in full.
  const uint8_t* at = data.data();
  const uint8_t* const end = at + data.size();
  while (static_cast<size_t>(end - at) >= N) {
    const void* first = std::memchr(at, sequence[0], static_cast<size_t>(end - at) - (N - 1));
    if (first == nullptr) return false;
    at = static_cast<const uint8_t*>(first);
    if (std::memcmp(at, sequence.data(), N) == 0) return true;
    ++at;
  }
  return false;
}

bool IsSystemAddress(uint16_t segment, uint16_t offset) {
  return segment == core::kTrailer2LoadSegment && offset == 0x0000;
}

// The decoded system module at `offset`, or nothing when it does not decode.
std::optional<std::vector<uint8_t>> DecodedModule(std::span<const uint8_t> image, uint32_t offset) {
  core::Result<lzh::UnpackedMember> module =
      lzh::UnpackMember(image, offset, kMaxSystemModuleBytes);
  if (!module || module->unknown_method || module->end_of_archive) return std::nullopt;
  return std::move(module->data);
}

// Whether a member header of the system module stands at `at`: its method looks like one
// ("-l??-"), its load address is 5000:0000, its checksum matches and its header and packed
// data lie inside the image.
bool SystemHeaderAt(std::span<const uint8_t> image, size_t at) {
  const size_t left = image.size() - at;
  if (left < core::kLzhHeaderFixedBytes) return false;
  const uint8_t* h = image.data() + at;
  if (h[2] != '-' || h[3] != 'l' || h[6] != '-') return false;
  core::Result<lzh::LzhHeaderFields> fields = lzh::ParseLzhHeader(image.subspan(at));
  if (!fields || fields->end_of_archive) return false;
  if (!IsSystemAddress(fields->address.segment, fields->address.offset)) return false;
  return fields->total_size <= left && fields->packed_size <= left - fields->total_size;
}

// The first system module anywhere in the image that decodes: for images whose system
// module lies outside the chain (behind the free space, on a 64 KiB boundary in many).
std::optional<std::vector<uint8_t>> SystemModuleOutsideTheChain(std::span<const uint8_t> image) {
  const uint8_t* const begin = image.data();
  const uint8_t* const end = begin + image.size();
  const uint8_t* at = begin;
  // Each '-' that may start a method ("-lh5-" at offset 2 of a header) is looked at.
  while (static_cast<size_t>(end - at) > 2) {
    const void* dash = std::memchr(at + 2, '-', static_cast<size_t>(end - at) - 2);
    if (dash == nullptr) break;
    const size_t header = static_cast<size_t>(static_cast<const uint8_t*>(dash) - begin) - 2;
    if (SystemHeaderAt(image, header)) {
      std::optional<std::vector<uint8_t>> module =
          DecodedModule(image, static_cast<uint32_t>(header));
      if (module) return module;
    }
    at = begin + header + 1;
  }
  return std::nullopt;
}

BitmapLogoCode CodeIn(const std::vector<uint8_t>& code) {
  return Holds(code, kSetMode) && Holds(code, kModeFacts) && Holds(code, kBitCountCheck)
             ? BitmapLogoCode::kFound
             : BitmapLogoCode::kMissing;
}

}  // namespace

BitmapLogoCode FindBitmapLogoCode(std::span<const uint8_t> image, const WalkResult& walk) {
  const auto system = std::find_if(walk.members.begin(), walk.members.end(), [](const auto& m) {
    return IsSystemAddress(m.load_segment, m.load_offset);
  });
  std::optional<std::vector<uint8_t>> module;
  if (system != walk.members.end()) {
    module = DecodedModule(image, system->offset);
  } else if (image.size() <= UINT32_MAX) {
    module = SystemModuleOutsideTheChain(image);
  }
  return module ? CodeIn(*module) : BitmapLogoCode::kUnknown;
}

}  // namespace bioslogo::bios
