// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the member-reader fuzz target, shared with the regression replay: the input
// is an image with a member at offset 0, unpacked as the get and display runs unpack the
// logo member, once whole and once piece by piece. Nothing may crash or reach outside its
// buffers, and both ways must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "lzh/member_reader.h"

namespace bioslogo::fuzz {

// Members that declare more than this are refused (kMemberTooLarge), only to keep each run
// short.
constexpr uint32_t kLargestUnpackOutput = 4u << 20;

inline void FuzzUnpackMember(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> image(data, size);
  const core::Result<lzh::UnpackedMember> whole = lzh::UnpackMember(image, 0, kLargestUnpackOutput);

  static auto reader = std::make_unique<lzh::MemberReader>();
  const core::Result<lzh::MemberStart> start = reader->Start(image, 0, kLargestUnpackOutput);
  std::vector<uint8_t> pieces;
  core::ErrorCode failure = core::ErrorCode::kNone;
  if (!start) {
    failure = start.error().code;
  } else {
    for (;;) {
      const core::Result<std::span<const uint8_t>> piece = reader->NextPiece();
      if (!piece) {
        failure = piece.error().code;
        break;
      }
      if (piece->empty()) break;
      if (piece->size() > 8192) std::abort();
      pieces.insert(pieces.end(), piece->begin(), piece->end());
    }
  }

  if (!whole) {
    if (whole.error().code != failure) std::abort();
    return;
  }
  if (failure != core::ErrorCode::kNone || whole->data != pieces) std::abort();
  if (whole->end_of_archive || whole->unknown_method) {
    if (!whole->data.empty()) std::abort();
  } else if (whole->data.size() != start->original_size) {
    std::abort();
  }
}

}  // namespace bioslogo::fuzz
