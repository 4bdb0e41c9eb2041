// SPDX-License-Identifier: GPL-3.0-or-later
// Taking the logo out of image bytes: the walk's findings stop it, the member reader decodes
// the logo member wherever it stands in the chain, and a logo that declares more data than
// a logo can have is not decoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bios/logo_extraction.h"
#include "bios/logo_insertion.h"
#include "core/format.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"

namespace bioslogo {
namespace {

using core::ErrorCode;
using testing::ImageBuilder;

constexpr uint32_t kSystemRecord = 10 + 27 + 300 + 2;  // SYSTEM.BIN at 5000:0000, 300 bytes

// kSystemRecord counts this member's bytes, so a change of the size here needs the same change
// there.
ImageBuilder System() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  return b;
}

TEST(LogoExtraction, Cases) {
  // value is compared only for kMemberTooLarge, data and unknown_method only when error is kNone.
  // image is a function, so an image is built only when its case runs.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    uint32_t max_logo;
    ErrorCode error;
    uint64_t value;             // of the error
    std::vector<uint8_t> data;  // without an error
    bool unknown_method = false;
  };
  // What Logo(100) is expected to store: 100 bytes of the builder's fill value.
  const std::vector<uint8_t> stored(100, testing::kMemberFill);
  const std::vector<Case> cases = {
      {"stored logo as the last member",
       [] {
         ImageBuilder b = System();
         b.Logo(100);
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       core::kMaxLogoDataBytes, ErrorCode::kNone, 0, stored},
      {"logo followed by another member is taken all the same",
       [] {
         ImageBuilder b = System();
         b.Logo(100);
         // With a member behind it the logo is no longer the last one, so taking the last member
         // would fail here.
         b.Member("LATE.ROM", 0xE800, 0x0000, 10);
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       core::kMaxLogoDataBytes, ErrorCode::kNone, 0, stored},
      {"a logo of exactly the limit",
       [] {
         // The limit is inclusive: these 100 bytes pass at 100, and the same image fails at 99 in
         // the next case.
         ImageBuilder b = System();
         b.Logo(100);
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       100, ErrorCode::kNone, 0, stored},
      {"one byte over the limit",
       [] {
         ImageBuilder b = System();
         b.Logo(100);
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       99,
       ErrorCode::kMemberTooLarge,
       100,
       {}},
      {"a logo that declares 4 GiB",
       [] {
         ImageBuilder b = System();
         // The declared size alone must stop the extraction, since the image holds nowhere near
         // that much data. The error reports the declared 4294967295.
         b.Append(testing::LogoMemberDeclaring(0xFFFFFFFFu));
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       core::kMaxLogoDataBytes,
       ErrorCode::kMemberTooLarge,
       0xFFFFFFFFu,
       {}},
      {"unknown method",
       [] {
         ImageBuilder b = System();
         uint32_t at = b.Logo(100);
         // Changes the character that tells the methods apart, the 5 in -lh5-.
         b.bytes[at + core::kLzhMethodAt + 3] = 'x';
         // The checksum covers the method, so without a new one the header itself would be refused
         // and the unknown method never reached.
         testing::FixChecksum(b.bytes, at);
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       core::kMaxLogoDataBytes,
       ErrorCode::kNone,
       0,
       {},
       true},
      {"stored data cut short by the end of the image",
       [] {
         ImageBuilder b = System();
         std::vector<uint8_t> logo = testing::StoredMember("LOGO.BMP", 0x4000, 0x0000, 5000);
         // Cuts 4900 bytes off the end, so the header stays whole while most of its 5000 data
         // bytes are gone. No fill follows, because its bytes would count as more of the data.
         logo.resize(logo.size() - 4900);
         b.Append(logo);
         return b.bytes;
       },
       core::kMaxLogoDataBytes,
       ErrorCode::kTruncated,
       0,
       {}},
      {"no logo",
       [] {
         ImageBuilder b = System();
         b.Fill(50, 0xFF);
         return b.bytes;
       },
       core::kMaxLogoDataBytes,
       ErrorCode::kNoLogo,
       0,
       {}},
      {"failing header in front of the logo",
       [] {
         ImageBuilder b = System();
         b.Logo(100);
         b.Fill(50, 0xFF);
         // Spoils the first member's header while the logo behind it stays intact: the walk's
         // finding must win over a logo that could be read.
         return testing::WithBadAttribute(b.bytes, 0);
       },
       core::kMaxLogoDataBytes,
       ErrorCode::kBadAttribute,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = c.image();
    core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(image, c.max_logo);
    if (c.error != ErrorCode::kNone) {
      ASSERT_FALSE(logo.ok());
      EXPECT_EQ(logo.error().code, c.error);
      if (c.error == ErrorCode::kMemberTooLarge) {
        EXPECT_EQ(logo.error().value, c.value);
      }
      // A failed result holds no logo, so the checks below do not apply.
      continue;
    }
    ASSERT_TRUE(logo.ok()) << core::ErrorName(logo.error().code);
    EXPECT_EQ(logo->logo_pos, kSystemRecord);
    EXPECT_EQ(logo->data, c.data);
    EXPECT_EQ(logo->unknown_method, c.unknown_method);
    // An unknown method is still a success: the data is empty and the byte is handed over for the
    // caller to report.
    if (c.unknown_method) {
      EXPECT_EQ(logo->method_byte, 'x');
    }
  }
}

TEST(LogoExtraction, WalkFromEitherModeGivesTheSameLogo) {
  ImageBuilder b = System();
  b.Logo(100);
  b.Fill(50, 0xFF);
  // Both modes walk the same bytes, so a difference in the data could come only from the walk's
  // mode.
  const bios::WalkResult read = bios::Walk(b.bytes, bios::WalkMode::kRead);
  const bios::WalkResult insertion = bios::Walk(b.bytes, bios::WalkMode::kInsertion);
  core::Result<bios::ExtractedLogo> a = bios::ExtractLogo(b.bytes, read);
  core::Result<bios::ExtractedLogo> c = bios::ExtractLogo(b.bytes, insertion);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(a->data, c->data);
}

// Goes the whole way round: logo data is packed, placed in an image without a logo, and extracted
// again.
TEST(LogoExtraction, ALogoPutInIsTakenOutByteForByte) {
  const std::vector<uint8_t> logo_data = testing::LogoDataOf(testing::SmallBitmap(), 0x0041);
  const testing::PackedMember member = testing::PackWithBiostool(logo_data, "LOGO.BMP");
  // The copy is used through * and -> below, so its success is asserted first.
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(testing::ImageWithoutLogo());
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(bios::PlaceLogoMember(*copy, member.bytes).ok());
  core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(copy->bytes);
  ASSERT_TRUE(logo.ok()) << core::ErrorName(logo.error().code);
  // The image had no logo, so the new member must stand where the chain ended before.
  EXPECT_EQ(logo->logo_pos, testing::kChainEnd);
  EXPECT_FALSE(logo->unknown_method);
  // Compared with the data before packing, so a fault in packing, placing or decoding would show
  // here.
  EXPECT_EQ(logo->data, logo_data);
}

}  // namespace
}  // namespace bioslogo
