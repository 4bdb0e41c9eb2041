// SPDX-License-Identifier: GPL-3.0-or-later
// The module walk on image bytes in read mode: the members it meets, their header fields, its
// findings in order, where the logo is, and its steps over module data.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bios/bios_module_chain_test_support.h"
#include "bios/module_chain.h"
#include "support/bios_image.h"

namespace bioslogo {
namespace {

using bios::WalkMode;
using bios::WalkResult;
using core::ErrorCode;
using testing::ImageBuilder;
using E = core::ErrorCode;
using namespace module_chain_test;  // NOLINT(google-build-using-namespace)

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
