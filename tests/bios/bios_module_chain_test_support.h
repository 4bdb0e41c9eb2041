// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the module walk share: findings as they are compared and printed, and the
// images of the walk.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bios/module_chain.h"
#include "support/bios_image.h"

namespace bioslogo::module_chain_test {

using bios::WalkMode;
using bios::WalkResult;
using core::ErrorCode;
using testing::ImageBuilder;
using E = core::ErrorCode;

// In the images here, a member loaded at offset 0 of this segment has a two-byte trailer; at
// offset 1, or in another segment, a single byte follows its data.
constexpr uint16_t kSystemSegment = 0x5000;

// One finding cut down to what the tests compare: its kind and its place in the image. Whole lists
// are compared with ==, so the order of the findings counts as well.
struct Finding {
  ErrorCode code;
  // 64 bits wide, because a packed size near 2^32 leads to a position beyond 32 bits: the wrap
  // case below expects its finding at 0x100000000.
  uint64_t offset;
  bool operator==(const Finding&) const = default;
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Finding. A failed comparison then shows the error name and a hexadecimal offset, such as
// @0x153 for 339.
inline void PrintTo(const Finding& f, std::ostream* os) {
  *os << core::ErrorName(f.code) << "@0x" << std::hex << f.offset;
}

inline Finding At(ErrorCode code, uint64_t offset) {
  return Finding{code, offset};
}
inline Finding Checksum(uint64_t offset) {
  return At(E::kChainChecksum, offset);
}
inline Finding NoLogo(uint64_t offset) {
  return At(E::kNoLogo, offset);
}

// Keeps the order in which the walk reported its findings and drops the other fields of the error.
inline std::vector<Finding> FindingsOf(const WalkResult& r) {
  std::vector<Finding> out;
  for (const core::Error& e : r.findings) out.push_back(At(e.code, e.offset));
  return out;
}

// The offsets stay in walk order, so one vector comparison checks both which members were met and
// in what sequence.
inline std::vector<uint32_t> MemberOffsets(const WalkResult& r) {
  std::vector<uint32_t> out;
  for (const bios::ChainMember& m : r.members) out.push_back(m.offset);
  return out;
}

// A header whose checksum does not match: size 0x20, checksum 1, a body of zeros.
inline void BadHeader(ImageBuilder& b) {
  // Appends 34 bytes in all. The body sums to 0 and not to the stored 1, so a walk that lands here
  // goes on 0x10000 bytes further in search of a good header.
  b.bytes.push_back(0x20);
  b.bytes.push_back(0x01);
  b.Fill(0x20, 0x00);
}

// The usual front of an image: the system member at 5000:0000 with its two-byte trailer.
inline uint32_t System(ImageBuilder& b, size_t data = 300) {
  // The record is data + 39 bytes long: 10 for the name, 27 for the rest of the header and 2 for
  // the trailer.
  return b.Member("SYSTEM.BIN", kSystemSegment, 0x0000, data, 2);
}

// One image with what a read-mode walk must report. The insertion-mode test runs the cases with a
// header finding again and expects the same findings, resynced flag and members.
struct ReadCase {
  const char* name;
  std::function<ImageBuilder()> image;
  std::vector<Finding> findings;  // of read mode
  bool resynced;
  // In a case without a logo this is where the chain ended, the same offset as in the no-logo
  // finding.
  uint32_t logo_pos;  // checked unless a header finding is expected
  std::vector<uint32_t> members;
};

// Offsets of members in the images below, from their record lengths: the header is the
// name's length + 27 bytes, the trailer 1 byte (2 behind 5000:0000).
constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN, 300 bytes
constexpr uint32_t kExtRecord = 7 + 27 + 120 + 1;      // EXT.ROM, 120 bytes
constexpr uint32_t kLogoRecord = 8 + 27 + 500 + 1;     // LOGO.BMP, 500 bytes

// The two records take 339 + 155 = 494 bytes, so whatever `rest` appends starts at kSystemRecord +
// kExtRecord.
inline ImageBuilder SystemExtThen(const std::function<void(ImageBuilder&)>& rest) {
  ImageBuilder b;
  System(b);
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);
  rest(b);
  return b;
}

inline const std::vector<ReadCase>& ReadCases() {
  // Built on the first call and kept until the program ends, so references to the cases stay
  // valid.
  static const std::vector<ReadCase> cases = {
      {"chain ending in free space",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           // A 0xFF byte where the next header would start ends the chain, and read mode reports
           // the missing logo at that byte.
           b.Fill(64, 0xFF);
           b.Fill(8, 0x00);
         });
       },
       {NoLogo(kSystemRecord + kExtRecord)},
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord}},
      {"logo as the last member",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(64, 0xFF);
         });
       },
       {},
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord, kSystemRecord + kExtRecord}},
      {"logo followed by another member",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           // Read mode stops at the logo, so this member is not in the expected list.
           b.Member("LATE.ROM", 0xE800, 0x0000, 50);
           b.Fill(64, 0xFF);
         });
       },
       {},
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord, kSystemRecord + kExtRecord}},
      {"logo whose record reaches the end of the file",
       [] {
         ImageBuilder b;
         System(b);
         b.Logo(500);
         return b;
       },
       {},
       false,
       kSystemRecord,
       {0, kSystemRecord}},
      {"two-byte trailer behind 5000:0000",
       [] {
         ImageBuilder b;
         // A walk that skipped only one trailer byte would look for EXT.ROM at 338 instead of 339.
         b.Member("SYSTEM.BIN", kSystemSegment, 0x0000, 300, 2);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         b.Fill(16, 0xFF);
         return b;
       },
       {NoLogo(kSystemRecord + kExtRecord)},
       false,
       kSystemRecord + kExtRecord,
       {0, kSystemRecord}},
      {"one-byte trailer behind 5000 with another offset",
       [] {
         ImageBuilder b;
         // With offset 1 there is a single trailer byte, so EXT.ROM starts at 338.
         b.Member("SYSTEM.BIN", kSystemSegment, 0x0001, 300, 1);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         b.Fill(16, 0xFF);
         return b;
       },
       {NoLogo(kSystemRecord - 1 + kExtRecord)},
       false,
       kSystemRecord - 1 + kExtRecord,
       {0, kSystemRecord - 1}},
      {"4000 with another offset is an ordinary member",
       [] {
         ImageBuilder b;
         System(b);
         // The load address decides, not the name: at 4000:0001 this member is stepped over, and
         // the walk ends at 339 + 536 = 875 without a logo.
         b.Member("LOGO.BMP", 0x4000, 0x0001, 500);
         b.Fill(16, 0xFF);
         return b;
       },
       {NoLogo(kSystemRecord + kLogoRecord)},
       false,
       kSystemRecord + kLogoRecord,
       {0, kSystemRecord}},
      {"resynchronisation at offset 0",
       [] {
         ImageBuilder b;
         BadHeader(b);
         b.PadTo(0x10000, 0x00);
         System(b);
         b.Logo(500);
         b.Fill(64, 0xFF);
         return b;
       },
       {},
       true,
       0x10000 + kSystemRecord,
       {0x10000, 0x10000 + kSystemRecord}},
      {"resynchronisation at a later member steps from its own position",
       [] {
         ImageBuilder b;
         System(b);
         // The failed header lies at 339, so the next try is at 339 + 0x10000 = 65875, where the
         // real logo is put.
         BadHeader(b);
         b.PadTo(0x10000, 0x55);
         // A logo at the 64 KiB boundary that a walk rounding its position would find.
         b.Logo(10, "D");
         b.PadTo(0x10000 + kSystemRecord, 0x55);
         b.Logo(500);
         b.Fill(64, 0xFF);
         return b;
       },
       {},
       true,
       0x10000 + kSystemRecord,
       {0, 0x10000 + kSystemRecord}},
      {"empty image", [] { return ImageBuilder{}; }, {Checksum(0)}, false, 0, {}},
      {"image beginning with 0xFF",
       [] {
         ImageBuilder b;
         // At offset 0 a 0xFF byte does not count as the end of a chain: the walk steps over
         // 0x10000 to the system member at 0x20000.
         b.Fill(0x20000, 0xFF);
         System(b);
         b.Fill(16, 0xFF);
         return b;
       },
       {NoLogo(0x20000 + kSystemRecord)},
       true,
       0x20000 + kSystemRecord,
       {0x20000}},
      {"image of 0xFF only",
       [] {
         ImageBuilder b;
         // The steps of 0x10000 arrive at the image's end without meeting a header, and the
         // finding carries that position.
         b.Fill(0x30000, 0xFF);
         return b;
       },
       {Checksum(0x30000)},
       true,
       0,
       {}},
      {"chain running into the end of the file",
       [] {
         ImageBuilder b;
         System(b);
         // The image ends right behind this record, at 494, with neither a header nor free space
         // to read. That gives a checksum finding without resynchronisation.
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         return b;
       },
       {Checksum(kSystemRecord + kExtRecord)},
       false,
       0,
       {0, kSystemRecord}},
      {"header cut short by the end of the file",
       [] {
         ImageBuilder b;
         System(b);
         // Size 40, checksum 0: the ten zero bytes there would sum to it.
         b.bytes.push_back(40);
         b.bytes.push_back(0);
         // The header would take 42 bytes and only 12 are left. It must count as failed, and the
         // next try at 339 + 0x10000 is past the end.
         b.Fill(10, 0x00);
         return b;
       },
       {Checksum(kSystemRecord + 0x10000)},
       true,
       0,
       {0}},
      {"packed size that would wrap a 32-bit position back to 0",
       [] {
         ImageBuilder b;
         b.Member("SYSTEM.BIN", 0xE000, 0x0000, 300);
         // 37 + packed + 1 = 2^32: a 32-bit sum would land on this member again.
         testing::WriteLe32At(b.bytes, 7, 0xFFFFFFFFu - 37);
         // The checksum has to match again, or the walk would refuse the header before it used the
         // packed size.
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       {Checksum(0x100000000)},
       false,
       0,
       {0}},
      {"header size 0 with checksum 0, then the attribute and level",
       [] {
         ImageBuilder b;
         // An empty header body sums to 0 and so matches the stored checksum. Attribute and level
         // are still examined, and all three findings carry offset 0.
         b.Fill(64, 0x00);
         return b;
       },
       {At(E::kHeaderSizeZero, 0), At(E::kBadAttribute, 0), At(E::kBadLevel, 0)},
       false,
       0,
       {}},
      {"header size 0 with a good attribute and level",
       [] {
         ImageBuilder b;
         b.Fill(64, 0x00);
         b.bytes[19] = 0x20;
         b.bytes[20] = 0x01;
         return b;
       },
       {At(E::kHeaderSizeZero, 0)},
       false,
       0,
       {}},
      {"attribute not 20h",
       [] {
         ImageBuilder b;
         System(b);
         b.Member("EXT.ROM", 0xE000, 0x0000, 120);
         // Byte 19 of a header is the attribute and byte 20 the level. The refused member itself
         // is missing from the expected list.
         b.bytes[kSystemRecord + 19] = 0x21;
         testing::FixChecksum(b.bytes, kSystemRecord);
         b.Fill(16, 0xFF);
         return b;
       },
       {At(E::kBadAttribute, kSystemRecord)},
       false,
       0,
       {0}},
      {"header level not 1",
       [] {
         ImageBuilder b;
         System(b);
         b.bytes[20] = 2;
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       {At(E::kBadLevel, 0)},
       false,
       0,
       {}},
      {"attribute and level both wrong",
       [] {
         ImageBuilder b;
         System(b);
         b.bytes[19] = 0x00;
         b.bytes[20] = 0x00;
         testing::FixChecksum(b.bytes, 0);
         b.Fill(16, 0xFF);
         return b;
       },
       {At(E::kBadAttribute, 0), At(E::kBadLevel, 0)},
       false,
       0,
       {}},
  };
  return cases;
}

// False for an empty list. The read test leaves logo_pos unchecked when this is true, and the
// insertion test picks its cases by it.
inline bool HasHeaderFinding(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (bios::IsHeaderFinding(f.code)) return true;
  }
  return false;
}

}  // namespace bioslogo::module_chain_test
