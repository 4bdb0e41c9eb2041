// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the picture-decoder protocol fuzz target, shared with the regression replay.
// The first byte picks what the rest is read as: a frame header or the payload of one of
// the requests and answers. Nothing may crash or read past the input, and whatever parses
// must come back the same through its encoder: parse, encode, parse and encode again give
// the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "decoder/protocol.h"

namespace bioslogo::fuzz {

// Parse `payload` with `parse`; where it parses, its encoding must parse to the same encoding.
template <typename Parse, typename Encode>
void CheckRoundTrip(std::span<const uint8_t> payload, Parse parse, Encode encode) {
  const auto first = parse(payload);
  if (!first) return;
  const std::vector<uint8_t> once = encode(*first);
  const auto second = parse(std::span<const uint8_t>(once));
  if (!second) std::abort();
  if (encode(*second) != once) std::abort();
}

inline void FuzzDecoderProtocol(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      if (rest.size() < decoder::kFrameHeaderBytes) return;
      std::array<uint8_t, decoder::kFrameHeaderBytes> header{};
      for (size_t i = 0; i < header.size(); ++i) header[i] = rest[i];
      const std::optional<decoder::FrameHeader> decoded = decoder::DecodeFrameHeader(header);
      if (!decoded) return;
      if (decoded->length > decoder::kMaxPayload) std::abort();
      const std::vector<uint8_t> payload(rest.begin() + decoder::kFrameHeaderBytes, rest.end());
      const std::vector<uint8_t> frame =
          decoder::EncodeFrame(static_cast<decoder::Tag>(decoded->tag), payload);
      if (frame.size() != decoder::kFrameHeaderBytes + payload.size()) std::abort();
      return;
    }
    case 1:
      CheckRoundTrip(rest, decoder::ParseDecodeRequest, decoder::EncodeDecodeRequest);
      return;
    case 2:
      CheckRoundTrip(rest, decoder::ParseBitmapRequest, decoder::EncodeBitmapRequest);
      return;
    case 3:
      CheckRoundTrip(rest, decoder::ParsePictureFacts, decoder::EncodePictureFacts);
      return;
    case 4:
      CheckRoundTrip(rest, decoder::ParseTryAnswer, decoder::EncodeTryAnswer);
      return;
    default:
      CheckRoundTrip(rest, decoder::ParseError, decoder::EncodeError);
      return;
  }
}

}  // namespace bioslogo::fuzz
