// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic BIOS images for the tests: chains of stored ("-lh0-") members, whose data is
// their content, with trailers, free space and other bytes where the tests want them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bioslogo::testing {

constexpr uint8_t kMemberFill = 0x5A;

// Header and data of a stored member; no trailer. The data is `data_size` bytes `fill`.
std::vector<uint8_t> StoredMember(const std::string& name, uint16_t segment, uint16_t offset,
                                  size_t data_size, uint8_t fill = kMemberFill);

void WriteLe32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// Recomputes the checksum of the header at `at` after a test changed its bytes.
void FixChecksum(std::vector<uint8_t>& image, size_t at);

struct ImageBuilder {
  std::vector<uint8_t> bytes;

  // Appends a member record (header, data, `trailer` bytes 0x00); returns its offset.
  uint32_t Member(const std::string& name, uint16_t segment, uint16_t offset, size_t data_size,
                  size_t trailer = 1);
  // A logo member (load address 4000:0000) with its one-byte trailer.
  uint32_t Logo(size_t data_size, const std::string& name = "LOGO.BMP");
  void Fill(size_t count, uint8_t value);
  // Fills with `value` up to (not including) `offset`.
  void PadTo(size_t offset, uint8_t value);
  void Append(const std::vector<uint8_t>& more);
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// A member file as the member writer makes it: one stored logo member and one 0x00 byte,
// `total` bytes long in all (at least 37). `fill` tells members of the same length apart.
std::vector<uint8_t> MemberFile(size_t total, uint8_t fill = 0x33);

// A member file whose "-lh5-" logo member declares `original_size` bytes of data; its 64
// packed bytes are zeros.
std::vector<uint8_t> LogoMemberDeclaring(uint32_t original_size);

}  // namespace bioslogo::testing
