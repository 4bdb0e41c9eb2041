/*
 * Pins the building blocks of a member header: the CRC-16, the hexadecimal load address, and the
 * header's bytes on disk. The header tests go through a temporary file: the written bytes are
 * compared at fixed offsets, then handed to ReadLzhHeader. Damaged, empty and cut headers follow,
 * where the result's flags must tell the cases apart.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "lzh/crc16.h"
#include "lzh/header.h"

namespace bioslogo {
namespace {

TEST(Crc16, KnownValues) {
  // No bytes leave the start value as it is, even with a null pointer.
  EXPECT_EQ(Crc16Update(0, nullptr, 0), 0);
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16Update(0, digits, sizeof digits), 0xBB3D);
  EXPECT_EQ(Crc16Entries().entry[1], 0xC0C1);
  // 128 has only its top bit set, so seven shifts bring it to 1 and the eighth XORs in the
  // reflected polynomial: the entry is the polynomial itself.
  EXPECT_EQ(Crc16Entries().entry[128], 0xA001);
}

TEST(LoadAddress, ParsesHexWithColon) {
  LoadAddress a = ParseLoadAddress(kLogoLoadAddress);
  EXPECT_EQ(a.segment, 0x4000);
  EXPECT_EQ(a.offset, 0x0000);
  LoadAddress b = ParseLoadAddress("e0Fa:1z");
  EXPECT_EQ(b.segment, 0xE0FA);
  EXPECT_EQ(b.offset, 0x10);  // 'z' counts as the digit 0
}

TEST(LzhHeader, EightCharacterNameLayout) {
  LzhHeader h;
  BuildLzhHeader(h, "-lh5-", 100, 200, ParseLoadAddress(kLogoLoadAddress), "LOGO.BMP", 0);
  FILE* f = std::tmpfile();
  // 35 = 22 bytes before the name + 8 of name + 5 after it; byte 0 says 33 because it leaves out
  // itself and the checksum.
  ASSERT_EQ(WriteLzhHeader(h, 0xBEEF, f), 35u);
  std::rewind(f);
  uint8_t b[35];
  ASSERT_EQ(std::fread(b, 1, 35, f), 35u);
  EXPECT_EQ(b[0], 33);
  EXPECT_EQ(std::memcmp(b + 2, "-lh5-", 5), 0);
  EXPECT_EQ(ReadLe32(b + 7), 100u);
  EXPECT_EQ(ReadLe32(b + 11), 200u);
  const uint8_t address[] = {0x00, 0x00, 0x00, 0x40, 0x20, 0x01, 8};
  EXPECT_EQ(std::memcmp(b + 15, address, sizeof address), 0);
  EXPECT_EQ(std::memcmp(b + 22, "LOGO.BMP", 8), 0);
  EXPECT_EQ(ReadLe16(b + 30), 0xBEEF);
  EXPECT_EQ(b[32], 0x20);
  EXPECT_EQ(b[33], 0);
  EXPECT_EQ(b[34], 0);
  EXPECT_EQ(b[1], HeaderChecksum(b + 2, 33));

  std::rewind(f);
  LzhHeader back;
  LzhHeaderFields fields = ReadLzhHeader(f, back);
  EXPECT_TRUE(fields.complete);
  EXPECT_TRUE(fields.checksum_ok);
  EXPECT_EQ(fields.packed_size, 100u);
  EXPECT_EQ(fields.original_size, 200u);
  EXPECT_EQ(fields.crc, 0xBEEF);
  // The reader must stop right behind the header, where the member's data begins.
  EXPECT_EQ(std::ftell(f), 35);

  // Any changed body byte breaks the checksum.
  for (long at = 2; at < 35; ++at) {
    std::rewind(f);
    uint8_t changed[35];
    std::memcpy(changed, b, 35);
    // Flipping the lowest bit moves the sum by exactly one, so it can't come out equal modulo 256.
    changed[at] ^= 0x01;
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(changed, 1, 35, f);
    std::rewind(f);
    EXPECT_FALSE(ReadLzhHeader(f, back).checksum_ok) << "offset " << at;
  }
  std::fclose(f);
}

TEST(LzhHeader, SizeByteZeroIsEndOfArchiveAndShortHeaderIsIncomplete) {
  FILE* f = std::tmpfile();
  std::fputc(0, f);
  std::rewind(f);
  LzhHeader h;
  EXPECT_TRUE(ReadLzhHeader(f, h).end_of_archive);
  std::fclose(f);

  f = std::tmpfile();
  // The size byte announces 33, but the file ends after five bytes.
  const uint8_t cut[] = {33, 0, '-', 'l', 'h'};
  std::fwrite(cut, 1, sizeof cut, f);
  std::rewind(f);
  LzhHeaderFields fields = ReadLzhHeader(f, h);
  EXPECT_FALSE(fields.complete);
  EXPECT_FALSE(fields.checksum_ok);
  std::fclose(f);
}

}  // namespace
}  // namespace bioslogo
