// SPDX-License-Identifier: GPL-3.0-or-later
#include "lzh/header.h"

#include <cstring>

namespace bioslogo::lzh {

using core::kLzhHeaderFixedBytes;

// Reads hexadecimal "segment:offset" text in one pass: "F000:1234" gives segment 0xF000 and offset
// 0x1234. Without a colon the whole number is the offset and the segment is 0; with several, the
// segment is the number just before the last colon.
LoadAddress ParseLoadAddress(std::string_view text) {
  uint16_t accumulator = 0;
  uint16_t segment = 0;
  for (char c : text) {
    if (c == ':') {
      segment = accumulator;
      accumulator = 0;
      continue;
    }
    // A character that is no hex digit counts as digit 0 but still shifts the number: "1G2" gives
    // 0x102.
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    }
    // The cast keeps the low 16 bits, so of a longer number only the last four digits count:
    // "12345" gives 0x2345.
    accumulator = static_cast<uint16_t>((static_cast<unsigned>(accumulator) << 4) + digit);
  }
  return LoadAddress{segment, accumulator};
}

uint8_t HeaderChecksum(const uint8_t* body, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += body[i];
  return static_cast<uint8_t>(sum);
}

void BuildLzhHeader(LzhHeader& header, const char method[5], uint32_t packed_size,
                    uint32_t original_size, LoadAddress address, std::string_view name,
                    uint16_t crc) {
  std::memset(header.bytes, 0, sizeof header.bytes);
  const size_t n = name.size() > core::kLzhMaxNameLength ? core::kLzhMaxNameLength : name.size();
  uint8_t* h = header.bytes;
  // The size byte leaves out itself and the checksum byte, hence the 2 taken off here and added
  // back in ParseLzhHeader.
  h[core::kLzhSizeAt] = static_cast<uint8_t>(n + kLzhHeaderFixedBytes - 2);
  std::memcpy(h + core::kLzhMethodAt, method, core::kLzhMethodBytes);
  core::WriteLe32(h + core::kLzhPackedSizeAt, packed_size);
  core::WriteLe32(h + core::kLzhOriginalSizeAt, original_size);
  core::WriteLe16(h + core::kLzhLoadOffsetAt, address.offset);
  core::WriteLe16(h + core::kLzhLoadSegmentAt, address.segment);
  h[core::kLzhAttributeAt] = core::kLzhAttribute;
  h[core::kLzhLevelAt] = core::kLzhLevel;
  h[core::kLzhNameLengthAt] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(h + core::kLzhNameAt, name.data(), n);
  // The fields from here on move with the name, so their places depend on the shortened length n.
  core::WriteLe16(h + core::kLzhNameAt + n, crc);
  h[core::kLzhNameAt + n + 2] = core::kLzhOsIdentifier;
  core::WriteLe16(h + core::kLzhNameAt + n + 3, 0);  // no extended header
  // Has to come last: the sum covers every field from the method on, and its length is read from
  // the size byte set above.
  h[core::kLzhChecksumAt] = HeaderChecksum(h + core::kLzhMethodAt, h[core::kLzhSizeAt]);
}

core::Result<LzhHeaderFields> ParseLzhHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return core::MakeError(core::ErrorCode::kTruncated);
  LzhHeaderFields f;
  const size_t size = bytes[core::kLzhSizeAt];
  if (size == 0) {
    f.end_of_archive = true;
    f.total_size = 1;
    return f;
  }
  if (bytes.size() < size + 2) return core::MakeError(core::ErrorCode::kTruncated);
  // A short body leaves the fields behind it at 0.
  LzhHeader header;
  std::memset(header.bytes, 0, sizeof header.bytes);
  std::memcpy(header.bytes, bytes.data(), size + 2);
  const uint8_t* h = header.bytes;
  // Checked before any field is used; the sum runs over the `size` bytes that follow the first
  // two.
  if (HeaderChecksum(h + core::kLzhMethodAt, size) != h[core::kLzhChecksumAt]) {
    return core::MakeError(core::ErrorCode::kHeaderChecksum);
  }
  std::memcpy(f.method, h + core::kLzhMethodAt, core::kLzhMethodBytes);
  f.packed_size = core::ReadLe32(h + core::kLzhPackedSizeAt);
  f.original_size = core::ReadLe32(h + core::kLzhOriginalSizeAt);
  f.address = LoadAddress{core::ReadLe16(h + core::kLzhLoadSegmentAt),
                          core::ReadLe16(h + core::kLzhLoadOffsetAt)};
  // The CRC is found from the end, without the name length: five bytes (CRC, system identifier,
  // extended header size) close a header of size + 2 bytes. With size 25 the header has 27 bytes
  // and the CRC starts at 22.
  f.crc = size >= 3 ? core::ReadLe16(h + size - 3) : 0;
  f.total_size = size + 2;
  return f;
}

}  // namespace bioslogo::lzh
