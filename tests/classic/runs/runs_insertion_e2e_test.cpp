// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion run of the real binary, in a scratch directory: where the member goes, the
// images a second insertion and a clear give, and the reference members; console output, exit
// code, the BIOS image byte for byte, and no temporary file left behind.
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "classic/runs/runs_insertion_test_support.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::CheckingLine;
using testing::ImageWithMember;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::kChainEnd;
using testing::LogoDataOf;
using testing::PackedMember;
using testing::PackWithBiostool;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::SmallBitmap;
using testing::TestBitmap;
using testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;
using namespace insertion_test;  // NOLINT(google-build-using-namespace)

TEST(InsertionRun, PutsTheMemberWhereTheFillerBegins) {
  const TestBitmap bitmap = SmallBitmap();
  struct Case {
    std::vector<std::string> options;
    uint16_t placement;
  };
  const Case cases[] = {{{}, 0x0000}, {{"/f"}, 0x0000}, {{"/F2"}, 0x0020}, {{"/f41"}, 0x0041}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, c.placement), "logo.bmp");
    const std::vector<uint8_t> before = ImageWithoutLogo();
    std::vector<std::string> args = {"bios.bin", "logo.bmp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = RunOn({{"bios.bin", before}, {"logo.bmp", bitmap.Bytes()}}, args,
                            {{"bios.bin", Inserted(before, kChainEnd, member.bytes)}});
    EXPECT_EQ(r.out, kBanner + CheckingLine("logo.bmp") + member.out + "Successfully!\n");
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(InsertionRun, TheLongestMemberThatFitsLeavesOneFillerByte) {
  const TestBitmap bitmap = SmallBitmap();
  const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0), "logo.bmp");
  const std::vector<uint8_t> before = ImageWithoutLogo(member.bytes.size() + 1);
  std::vector<uint8_t> after = Inserted(before, kChainEnd, member.bytes);
  EXPECT_EQ(after[kChainEnd + member.bytes.size()], 0xFF);
  ProcessResult r = RunOn({{"bios.bin", before}, {"logo.bmp", bitmap.Bytes()}},
                          {"bios.bin", "logo.bmp"}, {{"bios.bin", after}});
  EXPECT_EQ(r.out, kBanner + CheckingLine("logo.bmp") + member.out + "Successfully!\n");
  EXPECT_EQ(r.exit_code, 0);
}

// After a resynchronisation the size limit does not hold: only the room counts.
TEST(InsertionRun, ResynchronisedImageTakesAMemberOverTheSizeLimit) {
  const TestBitmap bitmap = NoisyBitmap();
  const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0), "noisy.bmp");
  ASSERT_GE(member.bytes.size(), 84736u);
  // 0x11 bytes make no header (their checksum fails), so the chain is found at 0x10000.
  std::vector<uint8_t> before(0x10000, 0x11);
  const std::vector<uint8_t> chain = ImageWithoutLogo(member.bytes.size() + 1);
  before.insert(before.end(), chain.begin(), chain.end());
  ProcessResult r =
      RunOn({{"bios.bin", before}, {"noisy.bmp", bitmap.Bytes()}}, {"bios.bin", "noisy.bmp"},
            {{"bios.bin", Inserted(before, 0x10000 + kChainEnd, member.bytes)}});
  EXPECT_EQ(r.out, kBanner + CheckingLine("noisy.bmp") + member.out + "Successfully!\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(InsertionRun, SecondInsertionAndClearGiveTheExpectedImages) {
  ScratchDir dir;
  const std::vector<uint8_t> original = ImageWithoutLogo();
  const TestBitmap bitmap = SmallBitmap();
  WriteBytes(dir / "bios.bin", original);
  WriteBytes(dir / "logo.bmp", bitmap.Bytes());
  const std::vector<std::string> files = dir.Entries();

  ProcessResult first = RunBioslogo({"bios.bin", "logo.bmp", "/f41"}, dir.path());
  EXPECT_EQ(first.exit_code, 0);
  const std::vector<uint8_t> once = ReadBytes(dir / "bios.bin");
  EXPECT_NE(once, original);
  ProcessResult second = RunBioslogo({"bios.bin", "logo.bmp", "/f41"}, dir.path());
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), once);
  EXPECT_EQ(dir.Entries(), files);

  ProcessResult clear = RunBioslogo({"bios.bin", "/c"}, dir.path());
  EXPECT_EQ(clear.out, kBanner);
  EXPECT_EQ(clear.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), original);
  EXPECT_EQ(dir.Entries(), files);
}

TEST(InsertionRun, ReplacesALongerOldLogoAndFillsItsRest) {
  const TestBitmap bitmap = SmallBitmap();
  const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0x0020), "logo.bmp");
  const std::vector<uint8_t> old_logo = testing::MemberFile(member.bytes.size() + 300, 0x44);
  const std::vector<uint8_t> before = ImageWithMember(old_logo, 100);
  std::vector<uint8_t> after = before;
  std::fill(after.begin() + kChainEnd,
            after.begin() + kChainEnd + static_cast<std::ptrdiff_t>(old_logo.size()), 0xFF);
  after = Inserted(after, kChainEnd, member.bytes, before);
  ProcessResult r = RunOn({{"bios.bin", before}, {"logo.bmp", bitmap.Bytes()}},
                          {"bios.bin", "logo.bmp", "/f2"}, {{"bios.bin", after}});
  EXPECT_EQ(r.out, kBanner + CheckingLine("logo.bmp") + member.out + "Successfully!\n");
  EXPECT_EQ(r.exit_code, 0);
}

// A long bitmap name still gives a logo that the walk finds: the member name is the base
// name cut to its first 229 bytes, so that the header size stays at most 0xFE.
TEST(InsertionRun, LongBitmapNamesKeepTheLogo) {
  constexpr size_t kStoredLimit = 229;
  const TestBitmap bitmap = SmallBitmap();
  const std::vector<uint8_t> before = ImageWithoutLogo();
  for (size_t length : {size_t{229}, size_t{230}, size_t{231}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string base = std::string(length - 4, 'n') + ".bmp";
    const std::string stored = base.substr(0, kStoredLimit);
    ScratchDir dir;
    testing::fs::create_directory(dir / "pics");
    WriteBytes(dir / "bios.bin", before);
    WriteBytes(dir / "pics" / base, bitmap.Bytes());
    const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0), stored);
    ProcessResult r = RunBioslogo({"bios.bin", "pics/" + base}, dir.path());
    EXPECT_EQ(r.out, kBanner + CheckingLine("pics/" + base) + member.out + "Successfully!\n");
    EXPECT_EQ(r.exit_code, 0);

    const std::vector<uint8_t> after = ReadBytes(dir / "bios.bin");
    ASSERT_GT(after.size(), kChainEnd + 22 + kStoredLimit);
    EXPECT_LE(after[kChainEnd], 0xFE);
    EXPECT_EQ(after[kChainEnd + 21], stored.size());
    EXPECT_EQ(std::string(after.begin() + kChainEnd + 22,
                          after.begin() + kChainEnd + 22 + after[kChainEnd + 21]),
              stored);
    EXPECT_EQ(after, Inserted(before, kChainEnd, member.bytes));

    testing::ProcessOptions in_dir;
    in_dir.cwd = dir.path();
    ProcessResult walk =
        testing::RunProcess(testing::BiostoolBinary(), {"walk", "bios.bin"}, in_dir);
    EXPECT_NE(walk.out.find("\t4000:0000\t" + stored + "\n"), std::string::npos) << walk.out;
    EXPECT_NE(walk.out.find("result\tlogo\t0x000001ee\n"), std::string::npos) << walk.out;
  }
}

// The reference members: the corpus bitmap inserted as LOGO.BMP must give them exactly.
TEST(InsertionRun, MatchesTheReferenceMembers) {
  BIOSLOGO_REQUIRE_SHARED();
  const testing::fs::path corpus = *testing::SharedDir() / "corpus";
  struct Case {
    const char* bitmap;
    std::vector<std::string> options;
    const char* member;
    const char* ratio;
  };
  // The RLE8 file holds the same picture; its expanded copy converts to the same logo data.
  const Case cases[] = {
      {"im_logo640.bmp", {}, "logo-im_logo640-0000.member", " 8.8%"},
      {"im_logo640.bmp", {"/a3"}, "logo-im_logo640-0130.member", " 8.4%"},
      {"im_logo640.bmp", {"/s", "/f41"}, "logo-im_logo640-0041-gray.member", " 8.7%"},
      {"im_logo640_rle8.bmp", {}, "logo-im_logo640-0000.member", " 8.8%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const std::vector<uint8_t> reference = ReadBytes(corpus / "lh5-encode" / c.member);
    ASSERT_FALSE(reference.empty());
    const std::vector<uint8_t> before = ImageWithoutLogo(40000);
    std::vector<std::string> args = {"bios.bin", "LOGO.BMP"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r =
        RunOn({{"bios.bin", before}, {"LOGO.BMP", ReadBytes(corpus / "bmp" / c.bitmap)}}, args,
              {{"bios.bin", Inserted(before, kChainEnd, reference)}});
    EXPECT_EQ(r.out, kBanner + CheckingLine("LOGO.BMP") + "Adding LOGO.BMP " + c.ratio + "\n" +
                         "Successfully!\n");
    EXPECT_EQ(r.exit_code, 0);
  }
}

// The expanded copy of an RLE8 bitmap is written before the size tests: when the file size
// limit cuts the copy short, the run ends there, before the width test would refuse the
// bitmap; without the limit the width message comes.
TEST(InsertionRun, Rle8CopyIsWrittenBeforeTheSizeTests) {
  TestBitmap wide = testing::PlainBitmap(700, 1);
  wide.compression = 1;
  wide.height = 400;
  wide.pixels.clear();
  for (uint32_t line = 0; line < wide.height; ++line) {
    wide.pixels.insert(wide.pixels.end(), {255, 7, 255, 8, 190, 9, 0, 0});
  }
  const std::vector<uint8_t> image = ImageWithoutLogo();
  struct Case {
    const char* what;
    std::string limit;  // ulimit -f, in blocks of 512 bytes
    std::string out;    // a pattern
    int exit_code;
  };
  const Case cases[] = {
      {"no limit", "unlimited",
       "The width of the wide\\.bmp bitmap couldn't be larger than 640!\n\n", 0},
      {"the copy cut short", "100", "Could not write \\./bl[A-Za-z0-9]{6}: File too large\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", image);
    WriteBytes(dir / "wide.bmp", wide.Bytes());
    ASSERT_LT(wide.Bytes().size(), 100u * 512u);
    testing::ProcessOptions o;
    o.cwd = dir.path();
    ProcessResult r =
        testing::RunProcess("/bin/sh",
                            {"-c", "ulimit -f " + c.limit + R"(; exec "$0" bios.bin wide.bmp)",
                             testing::BioslogoBinary().string()},
                            o);
    const std::string checking = "Checking wide\\.bmp file, please wait moment\\.\\.\\. \n";
    const std::string banner =
        "bioslogo Version 2\\.0  Copyright \\(C\\) 2026 The bioslogo Authors\n";
    EXPECT_TRUE(std::regex_match(r.out, std::regex(banner + checking + c.out))) << r.out;
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "wide.bmp"}));
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
  }
}

}  // namespace
}  // namespace bioslogo
