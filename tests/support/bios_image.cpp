// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/bios_image.h"

#include <cstdlib>

#include "core/byte_order.h"
#include "core/format.h"
#include "lzh/header.h"

namespace bioslogo::testing {

// Builds BIOS images byte by byte for the tests. StoredMember makes a header and filler data, and
// ImageBuilder strings such records together with trailers and padding. The two functions at the
// end make files of a single logo member, one of an exact length and one whose header is patched
// afterwards.
std::vector<uint8_t> StoredMember(const std::string& name, uint16_t segment, uint16_t offset,
                                  size_t data_size, uint8_t fill) {
  lzh::LzhHeader h;
  lzh::BuildLzhHeader(h, "-lh0-", static_cast<uint32_t>(data_size),
                      static_cast<uint32_t>(data_size), lzh::LoadAddress{segment, offset}, name, 0);
  std::vector<uint8_t> out(h.bytes, h.bytes + lzh::LzhHeaderTotal(h));
  out.insert(out.end(), data_size, fill);
  return out;
}

void WriteLe32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Overwrites four bytes in place without a bounds check, so `at + 4` must not exceed the size.
  core::WriteLe32(bytes.data() + at, value);
}

void FixChecksum(std::vector<uint8_t>& image, size_t at) {
  // The header's first byte gives the number of bytes summed, starting behind the checksum itself.
  // Call this after the last change to them.
  image[at + 1] = lzh::HeaderChecksum(image.data() + at + 2, image[at]);
}

uint32_t ImageBuilder::Member(const std::string& name, uint16_t segment, uint16_t offset,
                              size_t data_size, size_t trailer) {
  uint32_t at = size();
  Append(StoredMember(name, segment, offset, data_size));
  Fill(trailer, 0x00);
  return at;
}

uint32_t ImageBuilder::Logo(size_t data_size, const std::string& name) {
  return Member(name, core::kLogoLoadSegment, core::kLogoLoadOffset, data_size);
}

void ImageBuilder::Fill(size_t count, uint8_t value) {
  bytes.insert(bytes.end(), count, value);
}

void ImageBuilder::PadTo(size_t offset, uint8_t value) {
  // Without this stop the unsigned difference below would wrap to a huge count.
  if (offset < bytes.size()) std::abort();
  Fill(offset - bytes.size(), value);
}

void ImageBuilder::Append(const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

std::vector<uint8_t> MemberFile(size_t total, uint8_t fill) {
  const size_t overhead = core::kLzhHeaderFixedBytes + 8 + 1;  // header with "LOGO.BMP", trailer
  if (total < overhead) std::abort();
  std::vector<uint8_t> out = StoredMember("LOGO.BMP", core::kLogoLoadSegment, core::kLogoLoadOffset,
                                          total - overhead, fill);
  out.push_back(0x00);
  return out;
}

std::vector<uint8_t> LogoMemberDeclaring(uint32_t original_size) {
  std::vector<uint8_t> out =
      StoredMember("LOGO.BMP", core::kLogoLoadSegment, core::kLogoLoadOffset, 64, 0x00);
  // Turns "-lh0-" into "-lh5-" by its fourth character. The packed size stays 64 whatever original
  // size is declared.
  out[core::kLzhMethodAt + 3] = '5';
  WriteLe32At(out, core::kLzhOriginalSizeAt, original_size);
  // Must follow both patches, as the sum covers the method and the size.
  FixChecksum(out, 0);
  out.push_back(0x00);
  return out;
}

}  // namespace bioslogo::testing
