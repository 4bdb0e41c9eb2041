// SPDX-License-Identifier: GPL-3.0-or-later
// The module walk in insertion mode: its header findings, the working copy, the room for a new
// logo and the old one, and a logo that is not the last member.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "bios/bios_module_chain_test_support.h"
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
using namespace module_chain_test;  // NOLINT(google-build-using-namespace)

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

}  // namespace
}  // namespace bioslogo
