// SPDX-License-Identifier: GPL-3.0-or-later
// The logo of a BIOS image extracted into a temporary file (classic/bios_file): no file when
// there is nothing or too much, and the ends of the run when the member reader stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classic/bios_file.h"
#include "classic/run_end.h"
#include "classic/runs/bios_file_test_support.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"
#include "terminal/console.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ImageBuilder;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
using namespace bios_file_test;  // NOLINT(google-build-using-namespace)

// Runs the body with the scratch directory as the current one.
void InDirectory(const ScratchDir& dir, const std::function<void()>& body) {
  testing::CurrentDirectory here(dir.path());
  body();
}

struct ExtractionRun {
  classic::Extraction extraction;
  Captured out;
};

// Extracts the logo of the image as bios.bin in the scratch directory.
ExtractionRun ExtractFrom(const ScratchDir& dir, const std::vector<uint8_t>& image) {
  WriteBytes(dir / "bios.bin", image);
  ExtractionRun run;
  InDirectory(dir, [&] {
    run.out = Capture([&] {
      run.extraction =
          OrEndRun(classic::ExtractLogoFile(files::OpenExisting("bios.bin", "rb"), kBios));
    });
  });
  return run;
}

TEST(ExtractLogoFile, NothingToExtractMakesNoFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"no logo", ImageWithRoom(100), std::string("The ") + kBios + " bios has no added logo!\n"},
      {"failing header in front of the logo", testing::WithBadAttribute(ImageWithLogo(10), 0),
       std::string("position 19 not be 20h, file ") + kBios + " error!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto [extraction, out] = ExtractFrom(dir, c.image);
    EXPECT_FALSE(out.exit_code.has_value());
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(extraction.outcome, classic::ExtractionOutcome::kNoLogo);
    EXPECT_EQ(extraction.name, "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

TEST(ExtractLogoFile, TheLogoDataGoesIntoATemporaryFile) {
  ScratchDir dir;
  // A stored logo member: its data is the logo data, bytes 0x5A.
  const auto [extraction, out] = ExtractFrom(dir, ImageWithLogo(500, false));
  EXPECT_EQ(out.out, "");
  ASSERT_EQ(extraction.outcome, classic::ExtractionOutcome::kExtracted);
  EXPECT_TRUE(files::IsTempFileRegistered(extraction.name));
  EXPECT_EQ(ReadBytes(dir / extraction.name), std::vector<uint8_t>(500, testing::kMemberFill));
  InDirectory(dir, [] { EndOfRunCleanup(); });
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
}

TEST(ExtractLogoFile, ALogoTooLargeMakesNoFile) {
  ScratchDir dir;
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Append(testing::LogoMemberDeclaring(0xFFFFFFFFu));
  b.Fill(100, 0xFF);
  SetVideoMode(0x101);
  const auto [extraction, out] = ExtractFrom(dir, b.bytes);
  EXPECT_EQ(GetVideoMode(), kTextMode);
  EXPECT_FALSE(out.exit_code.has_value());
  EXPECT_EQ(out.out, std::string("The logo in ") + kBios + " is too large to be a logo\n");
  EXPECT_EQ(extraction.outcome, classic::ExtractionOutcome::kTooLarge);
  EXPECT_EQ(extraction.name, "");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
}

TEST(ExtractLogoFile, TheMemberReadersStopsEndTheRun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::string out;
    std::string err;
  };
  ImageBuilder cut;
  cut.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  std::vector<uint8_t> logo = testing::StoredMember("LOGO.BMP", 0x4000, 0x0000, 5000);
  logo.resize(logo.size() - 4900);
  cut.Append(logo);
  std::vector<uint8_t> unknown = ImageWithLogo(100);
  unknown[kSystemRecord + 2 + 3] = 'x';
  testing::FixChecksum(unknown, kSystemRecord);
  const std::vector<Case> cases = {
      {"stored data cut short", cut.bytes, "Can't read\n", ""},
      {"unknown method: an empty file, the run goes on", unknown, "", "Unknown method: 120\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto [extraction, out] = ExtractFrom(dir, c.image);
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(out.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(out.exit_code, 1);
    } else {
      EXPECT_FALSE(out.exit_code.has_value());
      ASSERT_EQ(extraction.outcome, classic::ExtractionOutcome::kExtracted);
      EXPECT_TRUE(ReadBytes(dir / extraction.name).empty());
    }
    InDirectory(dir, [] { EndOfRunCleanup(); });
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
  }
}

}  // namespace
}  // namespace bioslogo
