// SPDX-License-Identifier: GPL-3.0-or-later
// The module walk on image bytes: the members it meets, its findings in order, where the
// logo is or a new one goes, and the working copy of insertion mode.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "support/bios_image.h"

namespace bioslogo {
namespace {

using bios::WalkMode;
using bios::WalkResult;
using core::ErrorCode;
using testing::ImageBuilder;
using E = core::ErrorCode;

constexpr uint16_t kSystemSegment = 0x5000;

struct Finding {
  ErrorCode code;
  uint64_t offset;
  bool operator==(const Finding&) const = default;
};

void PrintTo(const Finding& f, std::ostream* os) {
  *os << core::ErrorName(f.code) << "@0x" << std::hex << f.offset;
}

Finding At(ErrorCode code, uint64_t offset) {
  return Finding{code, offset};
}
Finding Checksum(uint64_t offset) {
  return At(E::kChainChecksum, offset);
}
Finding NoLogo(uint64_t offset) {
  return At(E::kNoLogo, offset);
}

std::vector<Finding> FindingsOf(const WalkResult& r) {
  std::vector<Finding> out;
  for (const core::Error& e : r.findings) out.push_back(At(e.code, e.offset));
  return out;
}

std::vector<uint32_t> MemberOffsets(const WalkResult& r) {
  std::vector<uint32_t> out;
  for (const bios::ChainMember& m : r.members) out.push_back(m.offset);
  return out;
}

// A header whose checksum does not match: size 0x20, checksum 1, a body of zeros.
void BadHeader(ImageBuilder& b) {
  b.bytes.push_back(0x20);
  b.bytes.push_back(0x01);
  b.Fill(0x20, 0x00);
}

// The usual front of an image: the system member at 5000:0000 with its two-byte trailer.
uint32_t System(ImageBuilder& b, size_t data = 300) {
  return b.Member("SYSTEM.BIN", kSystemSegment, 0x0000, data, 2);
}

struct ReadCase {
  const char* name;
  std::function<ImageBuilder()> image;
  std::vector<Finding> findings;  // of read mode
  bool resynced;
  uint32_t logo_pos;  // checked unless a header finding is expected
  std::vector<uint32_t> members;
};

// Offsets of members in the images below, from their record lengths: the header is the
// name's length + 27 bytes, the trailer 1 byte (2 behind 5000:0000).
constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN, 300 bytes
constexpr uint32_t kExtRecord = 7 + 27 + 120 + 1;      // EXT.ROM, 120 bytes
constexpr uint32_t kLogoRecord = 8 + 27 + 500 + 1;     // LOGO.BMP, 500 bytes

ImageBuilder SystemExtThen(const std::function<void(ImageBuilder&)>& rest) {
  ImageBuilder b;
  System(b);
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);
  rest(b);
  return b;
}

const std::vector<ReadCase>& ReadCases() {
  static const std::vector<ReadCase> cases = {
      {"chain ending in free space",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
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

bool HasHeaderFinding(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (bios::IsHeaderFinding(f.code)) return true;
  }
  return false;
}

TEST(ModuleChainRead, Cases) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = c.image().bytes;
    WalkResult r = bios::Walk(image, WalkMode::kRead);
    EXPECT_EQ(r.mode, WalkMode::kRead);
    EXPECT_EQ(FindingsOf(r), c.findings);
    EXPECT_EQ(r.HeaderError(), HasHeaderFinding(c.findings));
    EXPECT_EQ(r.Clean(), c.findings.empty());
    EXPECT_EQ(r.logo_found, c.findings.empty());
    EXPECT_EQ(r.resynced, c.resynced);
    if (!HasHeaderFinding(c.findings)) {
      EXPECT_EQ(r.logo_pos, c.logo_pos);
    }
    EXPECT_EQ(MemberOffsets(r), c.members);
  }
}

TEST(ModuleChainInsertion, HeaderFindingsAreTheSameAsInReadMode) {
  for (const ReadCase& c : ReadCases()) {
    if (!HasHeaderFinding(c.findings)) continue;
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = c.image().bytes;
    WalkResult r = bios::Walk(image, WalkMode::kInsertion);
    EXPECT_EQ(FindingsOf(r), c.findings);
    EXPECT_EQ(r.resynced, c.resynced);
    EXPECT_EQ(MemberOffsets(r), c.members);
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().code, c.findings.front().code);
  }
}

// Expected working copy: the image with [from, from + count) set to 0xFF.
std::vector<uint8_t> Wiped(std::vector<uint8_t> image, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) image[i] = 0xFF;
  return image;
}

TEST(ModuleChainInsertion, WorkingCopyRoomAndOldLogo) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
    bool resynced;
    uint32_t logo_pos;
    uint32_t old_logo_len;
    uint32_t free_behind;  // 0xFF bytes behind the chain or the old logo
  };
  const std::vector<Case> cases = {
      {"no logo: the copy equals the image, room is the free run",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Fill(1000, 0xFF);
           b.Fill(50, 0x77);  // where a real image keeps its boot block
           b.Fill(20, 0xFF);
         });
       },
       false, kSystemRecord + kExtRecord, 0, 1000},
      {"old logo wiped, room spans it and the free run",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(777, 0xFF);
           b.Fill(50, 0x77);
         });
       },
       false, kSystemRecord + kExtRecord, kLogoRecord, 777},
      {"free run reaching the end of the image",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Fill(3, 0xFF);
         });
       },
       false, kSystemRecord + kExtRecord, kLogoRecord, 3},
      {"logo found by resynchronisation",
       [] {
         ImageBuilder b;
         BadHeader(b);
         b.PadTo(0x10000, 0x00);
         System(b);
         b.Logo(500);
         b.Fill(100, 0xFF);
         b.Fill(1, 0x00);
         return b;
       },
       true, 0x10000 + kSystemRecord, kLogoRecord, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = c.image().bytes;
    WalkResult walk = bios::Walk(image, WalkMode::kInsertion);
    EXPECT_TRUE(walk.Clean());  // no logo is no finding in insertion mode
    EXPECT_EQ(walk.logo_found, c.old_logo_len != 0);
    EXPECT_EQ(walk.logo_pos, c.logo_pos);
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, walk);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy->resynced, c.resynced);
    EXPECT_EQ(copy->logo_pos, c.logo_pos);
    EXPECT_EQ(copy->old_logo_len, c.old_logo_len);
    EXPECT_EQ(copy->room, c.old_logo_len + c.free_behind);
    EXPECT_EQ(copy->bytes, Wiped(image, c.logo_pos, c.old_logo_len));
  }
}

TEST(ModuleChainInsertion, LogoThatIsNotLastIsAFinding) {
  struct Case {
    const char* name;
    std::function<ImageBuilder()> image;
  };
  const std::vector<Case> cases = {
      {"followed by another member",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           b.Logo(500);
           b.Member("LATE.ROM", 0xE800, 0x0000, 50);
           b.Fill(64, 0xFF);
         });
       }},
      {"record reaching the end of the image",
       [] { return SystemExtThen([](ImageBuilder& b) { b.Logo(500); }); }},
      {"packed size whose 32-bit sum would wrap onto free space",
       [] {
         return SystemExtThen([](ImageBuilder& b) {
           uint32_t at = b.Logo(500);
           // H + packed + 3 = 2^32 + 35: a 32-bit sum would end on the first data byte,
           // 0xFF here, and take the logo for the last member.
           testing::WriteLe32At(b.bytes, at + 7, 0xFFFFFFFFu);
           testing::FixChecksum(b.bytes, at);
           b.bytes[at + 35] = 0xFF;
           b.Fill(2000, 0xFF);
         });
       }},
  };
  constexpr uint32_t kLogoAt = kSystemRecord + kExtRecord;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = c.image().bytes;
    WalkResult insertion = bios::Walk(image, WalkMode::kInsertion);
    EXPECT_EQ(FindingsOf(insertion), std::vector<Finding>{At(E::kLogoNotLast, kLogoAt)});
    EXPECT_TRUE(insertion.logo_not_last);
    EXPECT_EQ(insertion.logo_pos, kLogoAt);
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, insertion);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().code, E::kLogoNotLast);

    // Read mode takes the logo all the same; a working copy is still refused.
    WalkResult read = bios::Walk(image, WalkMode::kRead);
    EXPECT_TRUE(read.Clean());
    EXPECT_TRUE(read.logo_found);
    EXPECT_TRUE(read.logo_not_last);
    EXPECT_EQ(read.logo_pos, kLogoAt);
    EXPECT_FALSE(bios::PrepareInsertion(image, read).ok());
  }
}

TEST(ModuleChain, MembersCarryTheirHeaderFields) {
  ImageBuilder b;
  b.Member("A\tB", 0xF000, 0x1234, 40);
  uint32_t second = b.Member("CUT.BIN", 0xE000, 0x0000, 20);
  b.bytes[second + 2 + 3] = '4';  // "-lh4-"
  b.bytes[second + 21] = 200;     // a name length beyond the header
  testing::FixChecksum(b.bytes, second);
  b.Fill(8, 0xFF);
  WalkResult r = bios::Walk(b.bytes, WalkMode::kRead);
  const std::vector<bios::ChainMember>& seen = r.members;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].offset, 0u);
  EXPECT_EQ(seen[0].method, "-lh0-");
  EXPECT_EQ(seen[0].packed_size, 40u);
  EXPECT_EQ(seen[0].original_size, 40u);
  EXPECT_EQ(seen[0].load_segment, 0xF000);
  EXPECT_EQ(seen[0].load_offset, 0x1234);
  EXPECT_EQ(seen[0].name, "A\tB");
  EXPECT_EQ(seen[1].offset, second);
  EXPECT_EQ(seen[1].method, "-lh4-");
  // The header is 34 bytes; the name is cut where it ends.
  EXPECT_EQ(seen[1].name, std::string("CUT.BIN") + std::string("\0\0\x20\0\0", 5));
}

// The image in memory whose pages inside member data cannot be read: a walk that looked at
// module data would fault.
class GuardedImage {
 public:
  explicit GuardedImage(const std::vector<uint8_t>& image) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    length_ = (image.size() / page_ + 2) * page_;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t*>(p);
    std::memcpy(base_, image.data(), image.size());
    size_ = image.size();
  }
  ~GuardedImage() { munmap(base_, length_); }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;

  // Makes the whole pages within [from, to) unreadable; returns how many.
  size_t Guard(size_t from, size_t to) {
    size_t first = (from + page_ - 1) / page_ * page_;
    size_t last = to / page_ * page_;
    if (last <= first) return 0;
    if (mprotect(base_ + first, last - first, PROT_NONE) != 0) std::abort();
    return (last - first) / page_;
  }
  std::span<const uint8_t> bytes() const { return {base_, size_}; }

 private:
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
  size_t length_ = 0;
  size_t size_ = 0;
};

TEST(ModuleChain, WalkStepsOverModuleData) {
  ImageBuilder b;
  System(b, 200000);
  b.Member("EXT.ROM", 0xE000, 0x0000, 300000);
  b.Logo(400000);
  b.Fill(16, 0xFF);
  GuardedImage image(b.bytes);
  size_t guarded = 0;
  for (const bios::ChainMember& m : bios::Walk(b.bytes, WalkMode::kRead).members) {
    size_t data = m.offset + b.bytes[m.offset] + 2u;
    guarded += image.Guard(data, data + m.packed_size);
  }
  ASSERT_GT(guarded, 200u);
  for (WalkMode mode : {WalkMode::kRead, WalkMode::kInsertion}) {
    WalkResult r = bios::Walk(image.bytes(), mode);
    EXPECT_TRUE(r.Clean());
    EXPECT_TRUE(r.logo_found);
    EXPECT_EQ(r.members.size(), 3u);
  }
}

}  // namespace
}  // namespace bioslogo
