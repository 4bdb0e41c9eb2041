// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one member: the member whose header stands at an offset of an image is decoded
// into its uncompressed content. Accepted methods are "-lh0-" (stored), "-lh4-" and "-lh5-";
// the CRC in the header is not compared with the content.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "lzh/lh5_decoder.h"

namespace bioslogo::lzh {

struct UnpackedMember {
  std::vector<uint8_t> data;    // the decoded content
  bool end_of_archive = false;  // a size byte of 0 at the offset: no member, data empty
  bool unknown_method = false;  // a method other than -lh0-/-lh4-/-lh5-: data empty
  uint8_t method_byte = 0;      // the fourth method byte
};

// The member at `offset` of `image`, decoded whole. Errors:
//   kTruncated      the offset at or past the end, the header cut short, or a stored
//                   member's data shorter than its uncompressed size
//   kHeaderChecksum the header's checksum does not match its body
//   kMemberTooLarge a member of an accepted method declares more than `max_original_size`
//                   bytes (value: the declared size); tested before any buffer is sized
//   kBadTable       a code table of the packed data is malformed
//   kOutOfMemory    the content does not fit in memory
// Packed data that ends early (before the uncompressed size, or with the image) goes on
// as zero bits, as does the stream behind the packed size: the bytes after a member never
// reach the decoder.
core::Result<UnpackedMember> UnpackMember(std::span<const uint8_t> image, uint32_t offset,
                                          uint32_t max_original_size = UINT32_MAX);

// What the header of a member says, as MemberReader::Start finds it.
struct MemberStart {
  bool end_of_archive = false;
  bool unknown_method = false;
  uint8_t method_byte = 0;
  bool stored = false;
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  // The bytes of the member's data that the image holds, at most its packed size.
  size_t data_in_image = 0;
};

// The same decoding piece by piece, for callers that pass each piece on as it comes and
// keep what came before a failure. All state is fixed in size (about 22 KiB); nothing is
// allocated. The image must outlive the reading.
class MemberReader {
 public:
  // Reads the header at `offset`: kTruncated, kHeaderChecksum or kMemberTooLarge as for
  // UnpackMember. An archive end or an unknown method gives no pieces.
  core::Result<MemberStart> Start(std::span<const uint8_t> image, uint32_t offset,
                                  uint32_t max_original_size = UINT32_MAX);
  // The next piece of the content: 8192 bytes, the last one the rest; empty once the
  // content is complete. kTruncated when a stored member's data ends before the piece,
  // kBadTable. A piece stays valid until the next call.
  core::Result<std::span<const uint8_t>> NextPiece();

 private:
  Lh5Decoder decoder_;
  bool stored_ = false;
  uint32_t remaining_ = 0;                // uncompressed bytes not yet given out
  uint32_t stored_left_ = 0;              // a stored member's packed bytes not yet given out
  std::span<const uint8_t> stored_data_;  // the image from the next stored byte on
};

}  // namespace bioslogo::lzh
