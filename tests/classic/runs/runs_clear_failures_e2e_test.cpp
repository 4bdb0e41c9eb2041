// SPDX-License-Identifier: GPL-3.0-or-later
// The clear run of the real binary, the failures of the insertion and clear runs, and both runs on
// files in another directory, in a scratch directory: console output, exit code, every file byte
// for byte, and no temporary file left behind.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "classic/runs/runs_insertion_test_support.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::CheckingLine;
using testing::ImageBuilder;
using testing::ImageWithMember;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::kChainEnd;
using testing::kUsage;
using testing::LogoDataOf;
using testing::PackedMember;
using testing::PackWithBiostool;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::SmallBitmap;
using testing::TestBitmap;
using testing::WithBadAttribute;
using testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;
using namespace insertion_test;  // NOLINT(google-build-using-namespace)

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIX64, value);
  return text;
}

std::vector<uint8_t> LogoNotLast() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Logo(500);
  b.Member("LATE.ROM", 0xE800, 0x0000, 10);
  b.Fill(2000, 0xFF);
  return b.bytes;
}

TEST(InsertionAndClearRuns, FailuresLeaveEveryFileAsItWas) {
  const PackedMember small = PackWithBiostool(LogoDataOf(SmallBitmap(), 0), "logo.bmp");
  const PackedMember noisy = PackWithBiostool(LogoDataOf(NoisyBitmap(), 0), "noisy.bmp");
  ASSERT_GE(noisy.bytes.size(), 84736u);
  const std::vector<uint8_t> image = ImageWithoutLogo();
  const std::vector<uint8_t> logo = Bytes(SmallBitmap());
  TestBitmap not_bm = SmallBitmap();
  not_bm.signature = 0x4D43;
  TestBitmap deep = SmallBitmap();
  deep.bits = 24;
  TestBitmap tall = testing::PlainBitmap(4, 481);
  TestBitmap wide = testing::PlainBitmap(641, 2);
  // RLE8: one run of 200 pixels per line, then the end of the bitmap.
  TestBitmap wide_rle = testing::PlainBitmap(700, 2);
  wide_rle.compression = 1;
  wide_rle.pixels = {200, 7, 0, 0, 200, 8, 0, 1};
  const std::string tall_msg = "The height of the tall.bmp bitmap couldn't be larger than 480!\n\n";
  const std::string wide_msg = "The width of the wide.bmp bitmap couldn't be larger than 640!\n\n";
  const std::string check = kBanner + CheckingLine("logo.bmp");
  const std::string bad_attr = "position 19 not be 20h, file bios.bin error!\n";
  const std::string not_last = "Bios Error:The placement of Logo is not at the last!";

  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string out;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"no bitmap name",
       {{"bios.bin", image}},
       {"bios.bin", "/s"},
       kBanner + "You have to indicate BmpFile option! \n" + kUsage,
       1},
      {"bitmap cannot be opened",
       {{"bios.bin", image}},
       {"bios.bin", "none.bmp"},
       kBanner + "Not open file none.bmp\n\n" + kUsage,
       1},
      {"bitmap without BM",
       {{"bios.bin", image}, {"logo.bmp", Bytes(not_bm)}},
       {"bios.bin", "logo.bmp"},
       check + "logo.bmp is not a bitmap file\n\n" + kUsage,
       0},
      {"24-bit bitmap",
       {{"bios.bin", image}, {"logo.bmp", Bytes(deep)}},
       {"bios.bin", "logo.bmp"},
       check + "logo.bmp is a 24bit bitmap file not supported\n\n" + kUsage,
       0},
      {"bitmap too high",
       {{"bios.bin", image}, {"tall.bmp", Bytes(tall)}},
       {"bios.bin", "tall.bmp"},
       kBanner + CheckingLine("tall.bmp") + tall_msg,
       0},
      {"bitmap too wide",
       {{"bios.bin", image}, {"wide.bmp", Bytes(wide)}},
       {"bios.bin", "wide.bmp"},
       kBanner + CheckingLine("wide.bmp") + wide_msg,
       0},
      // The expanded copy made for the check does not remain.
      {"RLE8 bitmap too wide",
       {{"bios.bin", image}, {"wide.bmp", Bytes(wide_rle)}},
       {"bios.bin", "wide.bmp"},
       kBanner + CheckingLine("wide.bmp") + wide_msg,
       0},
      // The bitmap is checked before the BIOS file is opened.
      {"bitmap too wide, no BIOS file",
       {{"wide.bmp", Bytes(wide)}},
       {"none.bin", "wide.bmp"},
       kBanner + CheckingLine("wide.bmp") + wide_msg,
       0},
      {"BIOS file cannot be opened",
       {{"logo.bmp", logo}},
       {"none", "logo.bmp"},
       check + "Not open file none.BIN\n\n" + kUsage,
       1},
      {"BIOS file cannot be opened, /c",
       {},
       {"none.bin", "/c"},
       kBanner + "Not open file none.bin\n\n" + kUsage,
       1},
      {"header error",
       {{"bios.bin", WithBadAttribute(image)}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + bad_attr,
       0},
      {"header error, /c",
       {{"bios.bin", WithBadAttribute(image)}},
       {"bios.bin", "/c"},
       kBanner + bad_attr,
       0},
      {"header error behind the first member",
       {{"bios.bin", WithBadAttribute(image, 0x153)}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + "position 19 not be 20h, file bios.bin error!\n",
       0},
      {"empty image",
       {{"bios.bin", {}}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + "Checksum error,file bios.bin error!\n",
       0},
      {"logo not the last member",
       {{"bios.bin", LogoNotLast()}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + not_last,
       1},
      {"logo not the last member, /c",
       {{"bios.bin", LogoNotLast()}},
       {"bios.bin", "/c"},
       kBanner + not_last,
       1},
      {"no room",
       {{"bios.bin", ImageWithoutLogo(40)}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + small.out + "sbios.bin has not enough space for adding LOGO (over " +
           Hex(small.bytes.size() - 40 + 60) + "h bytes)\n" + "Failed!\n",
       0},
      {"member one byte too long for the room",
       {{"bios.bin", ImageWithoutLogo(small.bytes.size())}, {"logo.bmp", logo}},
       {"bios.bin", "logo.bmp"},
       check + small.out + "sbios.bin has not enough space for adding LOGO (over 3Ch bytes)\n" +
           "Failed!\n",
       0},
      {"member over the size limit",
       {{"bios.bin", ImageWithoutLogo(100000)}, {"noisy.bmp", Bytes(NoisyBitmap())}},
       {"bios.bin", "noisy.bmp"},
       kBanner + CheckingLine("noisy.bmp") + noisy.out +
           "8bios.bin has not enough space for adding LOGO (over " +
           Hex(noisy.bytes.size() - 84736 + 60) + "h bytes)\n" + "Failed!\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = RunOn(c.files, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
}

TEST(ClearRun, WipesTheLogoMemberAndKeepsTheLength) {
  ImageBuilder with_logo;
  with_logo.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  const uint32_t logo_pos = with_logo.Logo(500);
  const uint32_t logo_end = with_logo.size();
  with_logo.Fill(1000, 0xFF);
  with_logo.Fill(4, 0x00);
  std::vector<uint8_t> wiped = with_logo.bytes;
  std::fill(wiped.begin() + logo_pos, wiped.begin() + logo_end, 0xFF);
  // The last 0xFF of the free run, before the four 0x00 bytes, keeps the sum.
  wiped = testing::SumKept(wiped, with_logo.bytes, with_logo.size() - 5);

  struct Case {
    const char* what;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {"logo member", with_logo.bytes, wiped},
      {"no logo member", ImageWithoutLogo(), ImageWithoutLogo()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = RunOn({{"bios.bin", c.before}}, {"bios", "/c"}, {{"bios.bin", c.after}});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.exit_code, 0);
  }
}

// Every file below `dir`, as a path relative to it, sorted.
// Every file below `dir` with its content, by its path from there.
Files FilesBelow(const testing::fs::path& dir) {
  Files files;
  for (const auto& e : testing::fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = ReadBytes(e.path());
  }
  return files;
}

// The files may lie in other directories, for the insertion and for /g. The member carries
// the bitmap's base name, what follows its last '/', '\\' or ':', and "Adding %s " shows that
// name; a name that is an existing file is taken as written, blanks included and without a
// default extension. /g asks before it overwrites a bitmap there, naming it as typed in
// capitals.
TEST(Runs, WorkOnFilesInAnotherDirectory) {
  struct Case {
    std::string what;
    Files files;  // below the scratch directory, where sub/ and sub/dir/ are made first
    std::vector<std::string> args;
    std::string keys;
    std::string out;
    Files after;  // every file below the directory once the run has ended
  };
  std::vector<Case> cases;

  const TestBitmap bitmap = SmallBitmap();
  const std::vector<uint8_t> before = ImageWithoutLogo();
  const struct {
    std::string bitmap_file;  // where the bitmap lies
    std::vector<std::string> args;
    std::string typed;   // the bitmap name as the command line gives it
    std::string stored;  // the member name
  } insertions[] = {
      {"sub/logo.bmp", {"sub/bios.bin", "sub/logo.bmp", "/f30"}, "sub/logo.bmp", "logo.bmp"},
      {"sub/dir/logo.bmp",
       {"sub/bios.bin", "sub/dir/../dir/logo.bmp", "/f30"},
       "sub/dir/../dir/logo.bmp",
       "logo.bmp"},
      {"sub/dir/logo.bmp",
       {"/f30", "--", "sub/bios.bin", "sub/dir/logo.bmp"},
       "sub/dir/logo.bmp",
       "logo.bmp"},
      {"a:b\\logo.bmp", {"sub/bios.bin", "a:b\\logo.bmp", "/f30"}, "a:b\\logo.bmp", "logo.bmp"},
      {"sub/my logo.bmp",
       {"sub/bios.bin", "sub/my logo.bmp", "/f30"},
       "sub/my logo.bmp",
       "my logo.bmp"},
      {"sub/logo", {"sub/bios.bin", "sub/logo", "/f30"}, "sub/logo", "logo"},
  };
  for (const auto& c : insertions) {
    const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0x0030), c.stored);
    ASSERT_EQ(member.out.rfind("Adding " + c.stored + " ", 0), 0u) << member.out;
    cases.push_back({"insertion of " + c.typed,
                     {{"sub/bios.bin", before}, {c.bitmap_file, bitmap.Bytes()}},
                     c.args,
                     "",
                     kBanner + CheckingLine(c.typed) + member.out + "Successfully!\n",
                     {{"sub/bios.bin", Inserted(before, kChainEnd, member.bytes)},
                      {c.bitmap_file, bitmap.Bytes()}}});
  }

  // The image of /g holds the small bitmap placed bottom left with the label; /g writes it
  // with "BM" in its first word.
  const std::vector<uint8_t> logo_data = LogoDataOf(bitmap, 0x0041);
  const std::vector<uint8_t> with_logo =
      ImageWithMember(PackWithBiostool(logo_data, "LOGO.BMP").bytes);
  std::vector<uint8_t> saved = logo_data;
  saved[0] = 'B';
  saved[1] = 'M';
  cases.push_back({"get into a new bitmap",
                   {{"sub/bios.bin", with_logo}},
                   {"/g", "--", "sub/bios.bin", "sub/out.bmp"},
                   "",
                   kBanner,
                   {{"sub/bios.bin", with_logo}, {"sub/out.bmp", saved}}});
  cases.push_back({"get over an existing bitmap",
                   {{"sub/bios.bin", with_logo}, {"sub/out.bmp", {'O', 'L', 'D'}}},
                   {"sub/bios.bin", "sub/out.bmp", "/g"},
                   " y",
                   kBanner + "Overwrite SUB/OUT.BMP (Yes/No/All)?y\n",
                   {{"sub/bios.bin", with_logo}, {"sub/out.bmp", saved}}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    testing::fs::create_directories(dir / "sub" / "dir");
    for (const auto& [name, bytes] : c.files) WriteBytes(dir / name, bytes);
    ProcessResult r = RunBioslogo(c.args, dir.path(), c.keys);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(FilesBelow(dir.path()), c.after);
  }
}

}  // namespace
}  // namespace bioslogo
