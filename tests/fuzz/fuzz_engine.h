// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the engine fuzz target, shared with the regression replay: the operations
// that every face calls, on arbitrary image bytes. The first byte chooses the placement and
// /s of an insertion of a small bitmap made here. Whatever the bytes, the answers must
// agree with each other: an insertion that succeeds gives an image whose logo comes back,
// and clearing that image gives an image without a logo.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_order.h"
#include "engine/engine.h"

namespace bioslogo::fuzz {

inline void EngineCheck(bool ok) {
  if (!ok) __builtin_trap();
}

// An 8-bit bitmap of `side` x `side` pixels, 256 colours, a diagonal pattern.
inline std::vector<uint8_t> EngineBitmap(uint32_t side) {
  const uint32_t stride = (side + 3) / 4 * 4;
  const uint32_t off_bits = 54 + 1024;
  std::vector<uint8_t> b(off_bits + size_t{stride} * side, 0);
  b[0] = 'B';
  b[1] = 'M';
  core::WriteLe32(&b[2], static_cast<uint32_t>(b.size()));
  core::WriteLe32(&b[10], off_bits);
  core::WriteLe32(&b[14], 40);
  core::WriteLe32(&b[18], side);
  core::WriteLe32(&b[22], side);
  core::WriteLe16(&b[26], 1);
  core::WriteLe16(&b[28], 8);
  for (uint32_t i = 0; i < 256; ++i) {
    b[54 + 4 * i] = static_cast<uint8_t>(i);
    b[55 + 4 * i] = static_cast<uint8_t>(255 - i);
    b[56 + 4 * i] = static_cast<uint8_t>(i * 3);
  }
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) b[off_bits + y * stride + x] = static_cast<uint8_t>(x + y);
  }
  return b;
}

inline void FuzzEngine(const uint8_t* data, size_t size) {
  const engine::ByteView image(data, size);
  const uint8_t choice = size > 0 ? data[0] : 0;

  core::Result<engine::ImageFacts> facts = engine::InspectImage(image);
  core::Result<std::vector<engine::MemberFacts>> members = engine::ListMembers(image);
  core::Result<engine::Frame> frame = engine::RenderImageLogo(image);
  if (frame) EngineCheck(frame->indices.size() == 640u * 480u && frame->rgb.size() == 768u);
  core::Result<engine::Bytes> bitmap = engine::GetLogoBitmap(image);
  if (bitmap) EngineCheck(bitmap->size() >= 2 && (*bitmap)[0] == 'B' && (*bitmap)[1] == 'M');
  if (facts && facts->logo) {
    EngineCheck(members.ok());
    EngineCheck(facts->logo->offset < size);
  }

  core::Result<engine::Bytes> cleared = engine::ClearLogo(image);
  if (cleared) {
    EngineCheck(cleared->size() == size);
    core::Result<engine::ImageFacts> after = engine::InspectImage(*cleared);
    EngineCheck(!after || !after->has_logo);
  }

  const std::span<const engine::PlacementChoice> choices = core::kPlacements;
  engine::InsertOptions options;
  options.placement = choices[choice % choices.size()].word;
  options.gray = (choice & 0x80) != 0;
  const std::vector<uint8_t> picture = EngineBitmap(8 + (choice & 0x0F));
  core::Result<engine::Bytes> inserted = engine::InsertLogo(image, picture, options);
  if (inserted) {
    EngineCheck(inserted->size() == size);
    core::Result<engine::ImageFacts> after = engine::InspectImage(*inserted);
    EngineCheck(after && after->has_logo);
    core::Result<engine::Bytes> back = engine::GetLogoBitmap(*inserted);
    EngineCheck(back.ok());
  }
}

}  // namespace bioslogo::fuzz
