// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol between biostool and its picture decoder program (bioslogo-picture-decoder),
// over the decoder's standard input (requests) and standard output (answers).
//
// Every message is a frame: one tag byte, the payload's length as a 32-bit little-endian
// number, then the payload. Numbers in payloads are little-endian.
//
// biostool -> decoder:
//   'P' picture   the picture file's bytes. Always the first frame; the decoder reads it
//                 whole, then closes its box (no files, no sockets, no exec, bounded memory
//                 and CPU time) before it looks at a byte of it.
//   'D' decode    u32 box width, u32 box height, u64 the most source pixels: decode the
//                 picture shrunk into the box. Answer 'S' or 'E'.
//   'B' bitmap    u32 width, u32 height, u16 colours, u8 flags (1 dither, 2 gray, 4 the
//                 boot messages' colours): the decoded picture resized to exactly that size
//                 and quantised into an 8-bit bitmap file. Answer 'M' or 'E'.
//   'T' try       test of the box: the decoder tries to open a file and to connect a
//                 socket. Answer 'R'.
//   'Q' quit      the decoder ends (so does the end of its input).
// decoder -> biostool:
//   'S' size      u32 width, u32 height of the decoded picture, u32 width, u32 height of
//                 the picture's own upright size, then its kind in ASCII ("png", "jpeg",
//                 "gif", "webp", "tiff", "heif", "bmp").
//   'M' bitmap    the bitmap file's bytes.
//   'R' refused   i32 the errno of the open, i32 the errno of the socket's way to a
//                 connection (0: it succeeded, which the box must not allow), u64 the
//                 data segment's bound and u64 the CPU seconds' bound read inside the box.
//   'E' error     u8 core::ErrorCode, u64 its value, u64 its size.
//   'X' stopped   the decoder cannot go on; the payload says why in words. It ends after.
// Anything else, a frame cut short or a decoder that ends while biostool waits for an
// answer is a broken protocol: biostool ends the decoder and reports it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/picture.h"
#include "convert/quantise.h"
#include "core/result.h"

namespace bioslogo::decoder {

enum class Tag : uint8_t {
  kPicture = 'P',
  kDecode = 'D',
  kBitmap = 'B',
  kTry = 'T',
  kQuit = 'Q',
  kSize = 'S',
  kBitmapFile = 'M',
  kRefused = 'R',
  kError = 'E',
  kStopped = 'X',
};

constexpr size_t kFrameHeaderBytes = 5;
// The largest payload either side takes: a picture file of up to 1 GiB and a little more.
constexpr uint32_t kMaxPayload = (uint32_t{1} << 30) + 4096;
// The largest answer of each kind biostool takes: a bitmap file of at most 640 x 480 with
// its headers and a full colour table, a size with the longest kind, an error, the box's
// test, and a stop reason.
constexpr uint32_t kMaxBitmapAnswer = 54 + 256 * 4 + 640 * 480;
constexpr uint32_t kMaxSizeAnswer = 16 + 16;
constexpr uint32_t kMaxErrorAnswer = 17;
constexpr uint32_t kMaxTryAnswer = 24;
constexpr uint32_t kMaxStopAnswer = 4096;
// The bound of an answer of `tag`; 0 for a tag that is no answer.
uint32_t MaxAnswer(Tag tag);

struct Frame {
  Tag tag = Tag::kQuit;
  std::vector<uint8_t> payload;
};

// The header of a frame of `length` payload bytes.
std::array<uint8_t, kFrameHeaderBytes> EncodeFrameHeader(Tag tag, size_t length);
// The frame's header and payload as one buffer.
std::vector<uint8_t> EncodeFrame(Tag tag, std::span<const uint8_t> payload);
// The tag and payload length of a frame header; nothing when the length is over the limit.
struct FrameHeader {
  uint8_t tag = 0;
  uint32_t length = 0;
};
std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t, kFrameHeaderBytes> header);

struct DecodeRequest {
  convert::Box box;
  uint64_t max_source_pixels = 0;
};
std::vector<uint8_t> EncodeDecodeRequest(const DecodeRequest& request);
std::optional<DecodeRequest> ParseDecodeRequest(std::span<const uint8_t> payload);

struct BitmapRequest {
  convert::Size size;
  convert::QuantiseOptions quantise;
};
std::vector<uint8_t> EncodeBitmapRequest(const BitmapRequest& request);
std::optional<BitmapRequest> ParseBitmapRequest(std::span<const uint8_t> payload);

struct PictureFacts {
  convert::Size size;    // as decoded, in the box asked for
  convert::Size source;  // the picture's own upright size
  std::string kind;
};
std::vector<uint8_t> EncodePictureFacts(const PictureFacts& facts);
std::optional<PictureFacts> ParsePictureFacts(std::span<const uint8_t> payload);

struct TryAnswer {
  int open_errno = 0;
  int socket_errno = 0;
  uint64_t data_bytes = 0;
  uint64_t cpu_seconds = 0;
};
std::vector<uint8_t> EncodeTryAnswer(const TryAnswer& answer);
std::optional<TryAnswer> ParseTryAnswer(std::span<const uint8_t> payload);

std::vector<uint8_t> EncodeError(const core::Error& error);
std::optional<core::Error> ParseError(std::span<const uint8_t> payload);

}  // namespace bioslogo::decoder
