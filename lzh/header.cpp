#include "lzh/header.h"

#include <cstring>

namespace bioslogo {

LoadAddress ParseLoadAddress(const char* text) {
  uint16_t accumulator = 0;
  uint16_t segment = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ':') {
      segment = accumulator;
      accumulator = 0;
      continue;
    }
    unsigned digit = 0;
    if (*c >= '0' && *c <= '9') {
      digit = static_cast<unsigned>(*c - '0');
    } else if (*c >= 'A' && *c <= 'F') {
      digit = static_cast<unsigned>(*c - 'A' + 10);
    } else if (*c >= 'a' && *c <= 'f') {
      digit = static_cast<unsigned>(*c - 'a' + 10);
    }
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
                    uint32_t original_size, LoadAddress address, const std::string& name,
                    uint16_t crc) {
  std::memset(header.bytes, 0, sizeof header.bytes);
  size_t n = name.size() > kLzhMaxNameLength ? kLzhMaxNameLength : name.size();
  uint8_t* h = header.bytes;
  h[0] = static_cast<uint8_t>(n + 25);
  std::memcpy(h + 2, method, 5);
  WriteLe32(h + 7, packed_size);
  WriteLe32(h + 11, original_size);
  WriteLe16(h + 15, address.offset);
  WriteLe16(h + 17, address.segment);
  h[19] = 0x20;
  h[20] = 0x01;
  h[21] = static_cast<uint8_t>(n);
  std::memcpy(h + 22, name.data(), n);
  WriteLe16(h + 22 + n, crc);
  h[24 + n] = 0x20;
  WriteLe16(h + 25 + n, 0);
  h[1] = HeaderChecksum(h + 2, h[0]);
}

size_t WriteLzhHeader(LzhHeader& header, uint16_t crc, FILE* out) {
  size_t size = header.bytes[0];
  if (size >= 3) WriteLe16(header.bytes + size - 3, crc);
  header.bytes[1] = HeaderChecksum(header.bytes + 2, size);
  return std::fwrite(header.bytes, 1, size + 2, out);
}

LzhHeaderFields ReadLzhHeader(FILE* in, LzhHeader& header) {
  LzhHeaderFields f{};
  std::memset(header.bytes, 0, sizeof header.bytes);
  int size = std::fgetc(in);
  if (size == EOF) {
    f.complete = false;
    return f;
  }
  header.bytes[0] = static_cast<uint8_t>(size);
  if (size == 0) {
    f.end_of_archive = true;
    f.complete = true;
    f.checksum_ok = true;
    return f;
  }
  int sum = std::fgetc(in);
  header.bytes[1] = static_cast<uint8_t>(sum == EOF ? 0 : sum);
  size_t got = sum == EOF ? 0 : std::fread(header.bytes + 2, 1, static_cast<size_t>(size), in);
  f.complete = sum != EOF && got == static_cast<size_t>(size);
  const uint8_t* h = header.bytes;
  f.checksum_ok = f.complete && HeaderChecksum(h + 2, static_cast<size_t>(size)) == h[1];
  std::memcpy(f.method, h + 2, 5);
  f.packed_size = ReadLe32(h + 7);
  f.original_size = ReadLe32(h + 11);
  f.address = LoadAddress{ReadLe16(h + 17), ReadLe16(h + 15)};
  f.crc = size >= 3 ? ReadLe16(h + size - 3) : 0;
  return f;
}

}  // namespace bioslogo
