// SPDX-License-Identifier: GPL-3.0-or-later
#include "bios/bitmap_logo_code.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/format.h"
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
  // One past the last byte, so end - at is the count of bytes still unsearched.
  const uint8_t* const end = at + data.size();
  // With fewer than N bytes left no match can fit; stopping here also keeps the length passed to
  // memchr from wrapping below zero, and covers empty data.
  while (static_cast<size_t>(end - at) >= N) {
    // Only starts with room for the whole sequence are searched: with 10 bytes left and N = 8, the
    // first 3. The memcmp below therefore stays inside the data.
    const void* first = std::memchr(at, sequence[0], static_cast<size_t>(end - at) - (N - 1));
    if (first == nullptr) return false;
    at = static_cast<const uint8_t*>(first);
    if (std::memcmp(at, sequence.data(), N) == 0) return true;
    // One byte on, not N, since a true match may begin inside the stretch that just failed.
    ++at;
  }
  return false;
}

}  // namespace

BitmapLogoCode FindBitmapLogoCode(std::span<const uint8_t> image, const WalkResult& walk) {
  const auto system = std::find_if(walk.members.begin(), walk.members.end(), [](const auto& m) {
    return m.load_segment == core::kTrailer2LoadSegment && m.load_offset == 0x0000;
  });
  if (system == walk.members.end()) return BitmapLogoCode::kUnknown;
  core::Result<lzh::UnpackedMember> module =
      lzh::UnpackMember(image, system->offset, kMaxSystemModuleBytes);
  // Without decoded code nothing can be said about the sequences, so these cases must not come out
  // as kMissing.
  if (!module || module->unknown_method || module->end_of_archive) {
    return BitmapLogoCode::kUnknown;
  }
  const std::vector<uint8_t>& code = module->data;
  return Holds(code, kSetMode) && Holds(code, kModeFacts) && Holds(code, kBitCountCheck)
             ? BitmapLogoCode::kFound
             : BitmapLogoCode::kMissing;
}

}  // namespace bioslogo::bios
