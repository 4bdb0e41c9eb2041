// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/protocol.h"

#include <algorithm>

#include "core/byte_order.h"

namespace bioslogo::decoder {
namespace {

// The order of the Put calls in an encoder is the layout on the wire. The matching parser reads at
// fixed offsets, so a field added or moved in one must move in the other too.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  core::WriteLe32(b, v);
  out.insert(out.end(), b, b + 4);
}

// The low half goes first, which makes the eight bytes little-endian as a whole:
// 0x0000000100000002 is written as 02 00 00 00 01 00 00 00.
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

uint64_t Get64(const uint8_t* p) {
  // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return core::ReadLe32(p) | uint64_t{core::ReadLe32(p + 4)} << 32;
}

}  // namespace

std::array<uint8_t, kFrameHeaderBytes> EncodeFrameHeader(Tag tag, size_t length) {
  std::array<uint8_t, kFrameHeaderBytes> header{static_cast<uint8_t>(tag)};
  // The length must fit in 32 bits, as the cast drops anything above. It is not held against
  // kMaxPayload here; the reading side does that in DecodeFrameHeader.
  core::WriteLe32(header.data() + 1, static_cast<uint32_t>(length));
  return header;
}

std::vector<uint8_t> EncodeFrame(Tag tag, std::span<const uint8_t> payload) {
  const std::array<uint8_t, kFrameHeaderBytes> header = EncodeFrameHeader(tag, payload.size());
  std::vector<uint8_t> out(kFrameHeaderBytes + payload.size());
  std::copy(header.begin(), header.end(), out.begin());
  std::copy(payload.begin(), payload.end(), out.begin() + kFrameHeaderBytes);
  return out;
}

std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t, kFrameHeaderBytes> header) {
  FrameHeader h{header[0], core::ReadLe32(header.data() + 1)};
  // Refused before the caller sizes a buffer by it: ReadFrame resizes the payload to this length.
  // Exactly kMaxPayload still passes. The tag is handed on unchecked, for the caller to judge.
  if (h.length > kMaxPayload) return std::nullopt;
  return h;
}

std::vector<uint8_t> EncodeDecodeRequest(const DecodeRequest& request) {
  std::vector<uint8_t> out;
  Put32(out, request.box.width);
  Put32(out, request.box.height);
  Put64(out, request.max_source_pixels);
  return out;
}

std::optional<DecodeRequest> ParseDecodeRequest(std::span<const uint8_t> payload) {
  // 4 + 4 + 8 bytes. The exact match keeps the fixed offsets below inside the payload.
  if (payload.size() != 16) return std::nullopt;
  DecodeRequest r;
  r.box.width = core::ReadLe32(payload.data());
  r.box.height = core::ReadLe32(payload.data() + 4);
  r.max_source_pixels = Get64(payload.data() + 8);
  return r;
}

std::vector<uint8_t> EncodeBitmapRequest(const BitmapRequest& request) {
  std::vector<uint8_t> out;
  Put32(out, request.size.width);
  Put32(out, request.size.height);
  // Clamped before the cast to 16 bits, so that the range is applied to the whole number and not
  // to what the cast leaves of it.
  const auto colours = static_cast<uint16_t>(
      std::clamp(request.quantise.colours, convert::kMinColours, convert::kMaxColours));
  out.push_back(static_cast<uint8_t>(colours));
  out.push_back(static_cast<uint8_t>(colours >> 8));
  // One bit for each option: dither with the message colours, without gray, gives 1 | 4 = 5.
  out.push_back(static_cast<uint8_t>((request.quantise.dither ? 1 : 0) |
                                     (request.quantise.gray ? 2 : 0) |
                                     (request.quantise.message_colours ? 4 : 0)));
  return out;
}

std::optional<BitmapRequest> ParseBitmapRequest(std::span<const uint8_t> payload) {
  if (payload.size() != 11) return std::nullopt;
  const uint8_t flags = payload[10];
  // An unknown bit refuses the whole request instead of being ignored: 9 (8 + 1) fails although
  // its dither bit is valid. A new flag needs this mask widened.
  if ((flags & ~7u) != 0) return std::nullopt;
  BitmapRequest r;
  r.size.width = core::ReadLe32(payload.data());
  r.size.height = core::ReadLe32(payload.data() + 4);
  r.quantise.colours = core::ReadLe16(payload.data() + 8);
  r.quantise.dither = (flags & 1) != 0;
  r.quantise.gray = (flags & 2) != 0;
  r.quantise.message_colours = (flags & 4) != 0;
  return r;
}

std::vector<uint8_t> EncodePictureFacts(const PictureFacts& facts) {
  std::vector<uint8_t> out;
  Put32(out, facts.size.width);
  Put32(out, facts.size.height);
  Put32(out, facts.source.width);
  Put32(out, facts.source.height);
  // The kind comes last and carries no length of its own; the payload's end marks it. With "jpeg"
  // the payload is 16 + 4 = 20 bytes.
  out.insert(out.end(), facts.kind.begin(), facts.kind.end());
  return out;
}

std::optional<PictureFacts> ParsePictureFacts(std::span<const uint8_t> payload) {
  constexpr size_t kMaxKind = 16;
  // Exactly 16 bytes is valid and means an empty kind, which AnswerDecode sends when PictureKind
  // gives an error. The upper bound equals kMaxSizeAnswer.
  if (payload.size() < 16 || payload.size() > 16 + kMaxKind) return std::nullopt;
  PictureFacts f;
  f.size.width = core::ReadLe32(payload.data());
  f.size.height = core::ReadLe32(payload.data() + 4);
  f.source.width = core::ReadLe32(payload.data() + 8);
  f.source.height = core::ReadLe32(payload.data() + 12);
  for (size_t i = 16; i < payload.size(); ++i) {
    const uint8_t c = payload[i];
    // One byte outside a to z, such as a digit, a capital or a control character, refuses the
    // whole answer, so a new kind's name must be lower-case letters only.
    if (c < 'a' || c > 'z') return std::nullopt;
    f.kind.push_back(static_cast<char>(c));
  }
  return f;
}

std::vector<uint8_t> EncodeTryAnswer(const TryAnswer& answer) {
  std::vector<uint8_t> out;
  // The cast to unsigned and the one back in ParseTryAnswer keep the value, a negative one
  // included.
  Put32(out, static_cast<uint32_t>(answer.open_errno));
  Put32(out, static_cast<uint32_t>(answer.socket_errno));
  Put64(out, answer.data_bytes);
  Put64(out, answer.cpu_seconds);
  return out;
}

std::optional<TryAnswer> ParseTryAnswer(std::span<const uint8_t> payload) {
  if (payload.size() != kMaxTryAnswer) return std::nullopt;
  return TryAnswer{static_cast<int>(core::ReadLe32(payload.data())),
                   static_cast<int>(core::ReadLe32(payload.data() + 4)), Get64(payload.data() + 8),
                   Get64(payload.data() + 16)};
}

uint32_t MaxAnswer(Tag tag) {
  switch (tag) {
    case Tag::kSize:
      return kMaxSizeAnswer;
    case Tag::kBitmapFile:
      return kMaxBitmapAnswer;
    case Tag::kRefused:
      return kMaxTryAnswer;
    case Tag::kError:
      return kMaxErrorAnswer;
    case Tag::kStopped:
      return kMaxStopAnswer;
    // Request tags end here, and so does a byte that names no Tag, since the enum can hold any
    // uint8_t.
    default:
      return 0;
  }
}

// Only these three fields cross the pipe, 1 + 8 + 8 = 17 bytes; a detail in the error is not sent,
// and ParseError builds a new error from the numbers.
std::vector<uint8_t> EncodeError(const core::Error& error) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(error.code));
  Put64(out, error.value);
  Put64(out, error.size);
  return out;
}

std::optional<core::Error> ParseError(std::span<const uint8_t> payload) {
  if (payload.size() != 17) return std::nullopt;
  const auto code = static_cast<core::ErrorCode>(payload[0]);
  // Only the errors a decoder has reason to give.
  switch (code) {
    // The byte may hold any value, so the code is used only once it matches this list. An error
    // newly given by the decoder needs its case here, or its answer parses to nothing.
    case core::ErrorCode::kPictureUnreadable:
    case core::ErrorCode::kPictureTooLarge:
    case core::ErrorCode::kPictureKind:
    case core::ErrorCode::kOutOfMemory:
    case core::ErrorCode::kBitmapTooWide:
    case core::ErrorCode::kBitmapTooHigh:
      break;
    default:
      return std::nullopt;
  }
  return core::MakeError(code, Get64(payload.data() + 1), Get64(payload.data() + 9));
}

}  // namespace bioslogo::decoder
