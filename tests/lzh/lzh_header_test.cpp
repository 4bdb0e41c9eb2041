// SPDX-License-Identifier: GPL-3.0-or-later
// The member header over memory: its layout as built, the fields parsed back, the checksum,
// the cut of long names, and headers that end early; with the CRC-16 it carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/format.h"
#include "lzh/crc16.h"
#include "lzh/header.h"

namespace bioslogo::lzh {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds "-lh0-" and "-lh5-" headers in memory, compares their bytes with fixed offsets, and feeds
// the same bytes to the parser to see the fields return. Most tests get their bytes from this
// helper, so building and parsing are checked against each other; the fixed offsets and
// written-out values keep a mistake shared by both from passing. The header's size byte counts
// neither itself nor the checksum byte behind it, which is why whole lengths are that byte plus 2.
// The CRC-16 and load address helpers that headers rely on are tested first.
Bytes Built(const char method[5], uint32_t packed, uint32_t original, const std::string& name,
            uint16_t crc) {
  LzhHeader h;
  BuildLzhHeader(h, method, packed, original, ParseLoadAddress(core::kLogoLoadAddress), name, crc);
  const std::span<const uint8_t> bytes = LzhHeaderBytes(h);
  return Bytes(bytes.begin(), bytes.end());
}

TEST(Crc16, KnownValues) {
  EXPECT_EQ(Crc16Update(0, nullptr, 0), 0);
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16Update(0, digits, sizeof digits), 0xBB3D);
  EXPECT_EQ(Crc16Entries().entry[1], 0xC0C1);
  // Index 128 has just bit 7 set. Seven right shifts bring it to bit 0 and the eighth pushes it
  // out, so this entry is the reflected polynomial itself.
  EXPECT_EQ(Crc16Entries().entry[128], 0xA001);
}

TEST(LoadAddress, ParsesHexWithColon) {
  LoadAddress a = ParseLoadAddress(core::kLogoLoadAddress);
  EXPECT_EQ(a.segment, 0x4000);
  EXPECT_EQ(a.offset, 0x0000);
  // Upper and lower case digits mix, and the offset may have fewer than four digits: "1z" is 1 *
  // 16 + 0.
  LoadAddress b = ParseLoadAddress("e0Fa:1z");
  EXPECT_EQ(b.segment, 0xE0FA);
  EXPECT_EQ(b.offset, 0x10);  // 'z' counts as the digit 0
}

TEST(LzhHeader, EightCharacterNameLayout) {
  const Bytes b = Built("-lh5-", 100, 200, "LOGO.BMP", 0xBEEF);
  ASSERT_EQ(b.size(), 35u);
  // 25 fixed bytes plus 8 for the name; with the size and checksum bytes that makes the 35 above.
  EXPECT_EQ(b[0], 33);
  EXPECT_EQ(std::memcmp(&b[2], "-lh5-", 5), 0);
  EXPECT_EQ(core::ReadLe32(&b[7]), 100u);
  EXPECT_EQ(core::ReadLe32(&b[11]), 200u);
  // Bytes 15 to 21: offset 0x0000 and segment 0x4000, both low byte first, then two fixed bytes
  // and the name's length.
  const uint8_t address[] = {0x00, 0x00, 0x00, 0x40, 0x20, 0x01, 8};
  EXPECT_EQ(std::memcmp(&b[15], address, sizeof address), 0);
  EXPECT_EQ(std::memcmp(&b[22], "LOGO.BMP", 8), 0);
  EXPECT_EQ(core::ReadLe16(&b[30]), 0xBEEF);
  EXPECT_EQ(b[32], 0x20);
  EXPECT_EQ(b[33], 0);
  EXPECT_EQ(b[34], 0);
  // The sum of bytes 2 to 34 modulo 256, worked out once with python3.
  EXPECT_EQ(b[1], 0x03);

  // The fields come back, and the data begins right behind the header.
  Bytes with_data = b;
  // As many bytes as the packed size says; total_size below must still be 35, without them.
  with_data.insert(with_data.end(), 100, 0xAA);
  core::Result<LzhHeaderFields> fields = ParseLzhHeader(with_data);
  ASSERT_TRUE(fields.ok());
  EXPECT_FALSE(fields->end_of_archive);
  EXPECT_EQ(std::string(fields->method, 5), "-lh5-");
  EXPECT_EQ(fields->packed_size, 100u);
  EXPECT_EQ(fields->original_size, 200u);
  EXPECT_EQ(fields->crc, 0xBEEF);
  EXPECT_EQ(fields->address.segment, 0x4000);
  EXPECT_EQ(fields->address.offset, 0x0000);
  EXPECT_EQ(fields->total_size, 35u);

  // Any changed body byte breaks the checksum.
  for (size_t at = 2; at < 35; ++at) {
    Bytes changed = b;
    // Flipping the lowest bit moves the byte sum by exactly 1, so the sum modulo 256 cannot stay
    // the same.
    changed[at] ^= 0x01;
    core::Result<LzhHeaderFields> r = ParseLzhHeader(changed);
    ASSERT_FALSE(r.ok()) << "offset " << at;
    EXPECT_EQ(r.error().code, core::ErrorCode::kHeaderChecksum) << "offset " << at;
  }
}

TEST(LzhHeader, StoredAndCompressedHeadersOfOneNameHaveOneLength) {
  EXPECT_EQ(Built("-lh0-", 5, 5, "X.BMP", 1).size(), Built("-lh5-", 3, 5, "X.BMP", 1).size());
}

TEST(LzhHeader, NamesAreCutTo229BytesSoTheSizeByteStaysBelowTheFreeByte) {
  // The lengths lie on both sides of the cut: 229 + 25 is 254, or 0xFE, while 230 would already
  // give 0xFF.
  for (size_t length : {0u, 1u, 228u, 229u, 230u, 231u, 255u, 300u}) {
    SCOPED_TRACE(length);
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>('A' + i % 26);
    const Bytes b = Built("-lh5-", 0, 0, name, 0x1234);
    const size_t stored = std::min<size_t>(length, 229);
    EXPECT_LE(b[0], 0xFE);
    EXPECT_EQ(b[0], stored + 25);
    EXPECT_EQ(b[21], stored) << "the length byte counts the name bytes that follow";
    EXPECT_EQ(std::string(b.begin() + 22, b.begin() + 22 + static_cast<long>(stored)),
              name.substr(0, 229));
    ASSERT_EQ(b.size(), stored + 27);
    core::Result<LzhHeaderFields> fields = ParseLzhHeader(b);
    ASSERT_TRUE(fields.ok());
    EXPECT_EQ(fields->crc, 0x1234);
  }
}

TEST(LzhHeader, SizeByteZeroIsEndOfArchiveAndShortHeadersAreTruncated) {
  core::Result<LzhHeaderFields> end = ParseLzhHeader(Bytes{0, 0xFF, 0xFF});
  ASSERT_TRUE(end.ok());
  EXPECT_TRUE(end->end_of_archive);
  // The zero byte alone is consumed.
  EXPECT_EQ(end->total_size, 1u);

  const Bytes whole = Built("-lh0-", 4, 4, "LOGO.BMP", 0);
  // An input of no bytes is an error, not an end of archive; the last cut lacks a single byte.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    core::Result<LzhHeaderFields> r = ParseLzhHeader(std::span(whole).first(cut));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, core::ErrorCode::kTruncated);
  }
}

TEST(LzhHeader, FieldsBehindAShortBodyReadAsZero) {
  // A body of 3 bytes: only "-lh" of the method; sizes and CRC lie beyond it.
  const Bytes b = {3, static_cast<uint8_t>('-' + 'l' + 'h'), '-', 'l', 'h', 0x77, 0x77, 0x77};
  core::Result<LzhHeaderFields> r = ParseLzhHeader(b);
  ASSERT_TRUE(r.ok());
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  EXPECT_EQ(std::string(r->method, 5), std::string("-lh\0\0", 5));
  EXPECT_EQ(r->packed_size, 0u);
  EXPECT_EQ(r->original_size, 0u);
  EXPECT_EQ(r->total_size, 5u);
}

}  // namespace
}  // namespace bioslogo::lzh
