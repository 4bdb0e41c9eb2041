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
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/byte_order.h"

namespace bioslogo {

constexpr size_t kLzhHeaderFixedBytes = 27;  // header size + 2 = name length + 27
constexpr size_t kLzhMaxNameLength = 230;
constexpr uint16_t kLogoLoadSegment = 0x4000;
constexpr uint16_t kLogoLoadOffset = 0x0000;
constexpr uint16_t kTrailer2LoadSegment = 0x5000;
constexpr const char* kLogoLoadAddress = "4000:0";

// A whole header as stored: bytes[0] is the size byte, bytes[1] the checksum, the body
// follows. 2 + 255 bytes cover every possible header size.
struct LzhHeader {
  uint8_t bytes[257];
};

struct LoadAddress {
  uint16_t segment;
  uint16_t offset;
};

// "SSSS:OOOO" in hexadecimal; other characters count as 0.
LoadAddress ParseLoadAddress(const char* text);

// The low 8 bits of the sum of `size` body bytes.
uint8_t HeaderChecksum(const uint8_t* body, size_t size);

using core::ReadLe16;
using core::ReadLe32;
using core::WriteLe16;
using core::WriteLe32;

// Fills a header for a member of this system: method, sizes, the logo load address, the
// attribute, level, name, OS identifier and no extended header; CRC and checksum placed.
// The name must hold at most kLzhMaxNameLength bytes.
void BuildLzhHeader(LzhHeader& header, const char method[5], uint32_t packed_size,
                    uint32_t original_size, LoadAddress address, const std::string& name,
                    uint16_t crc);

inline size_t LzhHeaderSize(const LzhHeader& h) {
  return h.bytes[0];
}
inline size_t LzhHeaderTotal(const LzhHeader& h) {
  return h.bytes[0] + 2u;
}

// Places the CRC at absolute offset size - 3, computes the checksum, and writes the size
// byte, checksum and body at the stream's position. Returns the bytes the stream took.
size_t WriteLzhHeader(LzhHeader& header, uint16_t crc, FILE* out);

struct LzhHeaderFields {
  bool end_of_archive;  // a size byte of 0
  bool checksum_ok;
  bool complete;  // the whole body was there
  uint32_t packed_size;
  uint32_t original_size;
  uint16_t crc;  // from absolute offset size - 3
  char method[5];
  LoadAddress address;
};

// Reads a header at the stream's position into `header` and takes its fields out. A size
// byte of 0 gives end_of_archive and reads nothing more. The checksum is tested, not acted
// on: the caller decides what a mismatch means. After it the stream stands behind the body.
LzhHeaderFields ReadLzhHeader(FILE* in, LzhHeader& header);

}  // namespace bioslogo
