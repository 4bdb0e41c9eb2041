// SPDX-License-Identifier: GPL-3.0-or-later
// The level-1 LZH member header as it stands in BIOS images and in the member file:
//
//   0  header size (bytes that follow offset 1)    1  checksum of the body
//   2  method, 5 characters                         7  packed size (32 bits)
//   11 uncompressed size (32 bits)                 15  load offset (the time word)
//   17 load segment (the date word)                19  attribute 0x20
//   20 level 1                                      21  name length n, name at 22
//   22+n CRC-16    24+n OS identifier 0x20          25+n next extended header size 0
//
// The body is offsets 2 to header size + 1; its checksum is the low 8 bits of its byte sum.
// The offsets and sizes are those of core/format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_order.h"
#include "core/format.h"
#include "core/result.h"

namespace bioslogo::lzh {

// A whole header as stored: bytes[0] is the size byte, bytes[1] the checksum, the body
// follows. 2 + 255 bytes cover every possible header size.
struct LzhHeader {
  uint8_t bytes[core::kLzhHeaderMaxBytes];
};

struct LoadAddress {
  uint16_t segment;
  uint16_t offset;
};

// "SSSS:OOOO" in hexadecimal; other characters count as 0.
LoadAddress ParseLoadAddress(std::string_view text);

// The low 8 bits of the sum of `size` body bytes.
uint8_t HeaderChecksum(const uint8_t* body, size_t size);

// Fills a header for a member of this system: method, sizes, the load address, the
// attribute, level, name, OS identifier and no extended header; CRC and checksum placed.
// A name longer than core::kLzhMaxNameLength is cut to its first kLzhMaxNameLength bytes.
void BuildLzhHeader(LzhHeader& header, const char method[5], uint32_t packed_size,
                    uint32_t original_size, LoadAddress address, std::string_view name,
                    uint16_t crc);

inline size_t LzhHeaderTotal(const LzhHeader& h) {
  return h.bytes[0] + 2u;
}
// The header's bytes as stored: size byte, checksum, body.
inline std::span<const uint8_t> LzhHeaderBytes(const LzhHeader& h) {
  return {h.bytes, LzhHeaderTotal(h)};
}

struct LzhHeaderFields {
  bool end_of_archive = false;  // a size byte of 0
  char method[5] = {};
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  uint16_t crc = 0;  // from absolute offset size - 3
  LoadAddress address = {0, 0};
  // The bytes the header takes, size byte to the end of the body (1 at an archive end): the
  // member's data follows.
  size_t total_size = 0;
};

// The header at the start of `bytes`. A size byte of 0 is an archive end and reads nothing
// more. kTruncated when the bytes end before the body does, kHeaderChecksum when the
// checksum does not match the body. Fields lying beyond a short body read as 0.
core::Result<LzhHeaderFields> ParseLzhHeader(std::span<const uint8_t> bytes);

}  // namespace bioslogo::lzh
