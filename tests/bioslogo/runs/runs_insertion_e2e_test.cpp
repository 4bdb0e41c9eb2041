// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion run and the clear run of the real binary, in a scratch directory: console
// output, exit code, the BIOS image byte for byte, and no temporary file left behind.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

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
using testing::WithMemberAt;
using testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> Bytes(const TestBitmap& bitmap) {
  return bitmap.Bytes();
}

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIX64, value);
  return text;
}

// Writes the files, runs bioslogo and checks that the directory holds exactly the files it
// held before, each with the content `expected` gives it (the written content by default).
ProcessResult RunOn(const Files& files, const std::vector<std::string>& args,
                    const Files& expected_changes = {}) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
  const std::vector<std::string> before = dir.Entries();
  ProcessResult r = RunBioslogo(args, dir.path());
  EXPECT_EQ(dir.Entries(), before) << args[0];
  for (const auto& [name, bytes] : files) {
    auto changed = expected_changes.find(name);
    EXPECT_EQ(ReadBytes(dir / name), changed == expected_changes.end() ? bytes : changed->second)
        << name;
  }
  return r;
}

// The image the insertion gives: the member file at `at` (WithMemberAt, as the description
// lays it out) and its trailer, the member file's last byte, keeping the sum of `before`.
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& before, uint32_t at,
                              const std::vector<uint8_t>& member,
                              const std::vector<uint8_t>& from) {
  return testing::SumKept(WithMemberAt(before, at, member), from, at + member.size() - 1);
}
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& before, uint32_t at,
                              const std::vector<uint8_t>& member) {
  return Inserted(before, at, member, before);
}

// A bitmap whose pixels do not compress: its member is stored and longer than 84,736 bytes.
TestBitmap NoisyBitmap() {
  TestBitmap t = testing::PlainBitmap(320, 272);
  uint32_t state = 12345;
  for (uint8_t& p : t.pixels) {
    state = state * 1103515245u + 12345u;
    p = static_cast<uint8_t>(state >> 24);
  }
  return t;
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

// The expected image is built apart from the run: biostool packs the same logo data, and Inserted
// sets that member at the end of the chain and adjusts its last byte to keep the sum. The console
// text biostool printed while packing must appear in the output of bioslogo as well.
TEST(InsertionRun, PutsTheMemberWhereTheFillerBegins) {
  const TestBitmap bitmap = SmallBitmap();
  struct Case {
    std::vector<std::string> options;
    uint16_t placement;
  };
  // A single digit fills the upper half of the low byte, so /F2 gives 0x0020, while /f41 gives
  // 0x0041. A bare /f equals no option, and the letter may have either case. The placement is part
  // of the logo data, so a wrong one changes the member and fails the image comparison.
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
  // The room is one byte more than the member needs, the tightest fit that still leaves a filler
  // byte behind it.
  const std::vector<uint8_t> before = ImageWithoutLogo(member.bytes.size() + 1);
  std::vector<uint8_t> after = Inserted(before, kChainEnd, member.bytes);
  // This looks at the expected image, not at the result: it confirms that the byte after the
  // member is still filler, which is what the comparison below then demands of the run.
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
  // A precondition of the test: with a smaller member the insertion would succeed under the limit
  // too, and the test would prove nothing. The bitmap has 320 * 272 = 87040 pixels of one byte,
  // enough to pass 84736 when they do not compress.
  ASSERT_GE(member.bytes.size(), 84736u);
  // 0x11 bytes make no header (their checksum fails), so the chain is found at 0x10000.
  std::vector<uint8_t> before(0x10000, 0x11);
  // Everything in the chain moves up by 0x10000, so the member is expected at 0x10000 + kChainEnd.
  // The room is again one byte more than the member.
  const std::vector<uint8_t> chain = ImageWithoutLogo(member.bytes.size() + 1);
  before.insert(before.end(), chain.begin(), chain.end());
  ProcessResult r =
      RunOn({{"bios.bin", before}, {"noisy.bmp", bitmap.Bytes()}}, {"bios.bin", "noisy.bmp"},
            {{"bios.bin", Inserted(before, 0x10000 + kChainEnd, member.bytes)}});
  EXPECT_EQ(r.out, kBanner + CheckingLine("noisy.bmp") + member.out + "Successfully!\n");
  EXPECT_EQ(r.exit_code, 0);
}

// The three runs work on one image in one directory, which is why RunOn, with its fresh directory
// for each call, is not used here.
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
  // Without this check a run that changed nothing would satisfy all the equalities that follow.
  EXPECT_NE(once, original);
  ProcessResult second = RunBioslogo({"bios.bin", "logo.bmp", "/f41"}, dir.path());
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.exit_code, 0);
  // The second run finds the logo of the first and must replace it in place. A member added behind
  // the old one, or a different last byte, would show here.
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), once);
  EXPECT_EQ(dir.Entries(), files);

  ProcessResult clear = RunBioslogo({"bios.bin", "/c"}, dir.path());
  EXPECT_EQ(clear.out, kBanner);
  EXPECT_EQ(clear.exit_code, 0);
  // Clearing has to turn the whole member, its last byte included, back into filler to give the
  // original image.
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), original);
  EXPECT_EQ(dir.Entries(), files);
}

TEST(InsertionRun, ReplacesALongerOldLogoAndFillsItsRest) {
  const TestBitmap bitmap = SmallBitmap();
  const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0x0020), "logo.bmp");
  // The old logo is 300 bytes longer than the new member, so a run that only wrote over its
  // beginning would leave 300 stale bytes behind.
  const std::vector<uint8_t> old_logo = testing::MemberFile(member.bytes.size() + 300, 0x44);
  const std::vector<uint8_t> before = ImageWithMember(old_logo, 100);
  // The expected image is made in two steps: the area of the old logo becomes filler, then the new
  // member goes to its start, which leaves the last 300 bytes of that area at 0xFF.
  std::vector<uint8_t> after = before;
  std::fill(after.begin() + kChainEnd,
            after.begin() + kChainEnd + static_cast<std::ptrdiff_t>(old_logo.size()), 0xFF);
  // The sum to keep is that of the image with the old logo, hence the fourth argument. The
  // half-built image in `after` has already lost that logo, so its sum is not the one to go by.
  after = Inserted(after, kChainEnd, member.bytes, before);
  ProcessResult r = RunOn({{"bios.bin", before}, {"logo.bmp", bitmap.Bytes()}},
                          {"bios.bin", "logo.bmp", "/f2"}, {{"bios.bin", after}});
  EXPECT_EQ(r.out, kBanner + CheckingLine("logo.bmp") + member.out + "Successfully!\n");
  EXPECT_EQ(r.exit_code, 0);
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

// A long bitmap name still gives a logo that the walk finds: the member name is the base
// name cut to its first 229 bytes, so that the header size stays at most 0xFE.
TEST(InsertionRun, LongBitmapNamesKeepTheLogo) {
  // A header size of at most 0xFE, or 254, with 229 bytes of name leaves 25 for the other header
  // bytes it counts.
  constexpr size_t kStoredLimit = 229;
  const TestBitmap bitmap = SmallBitmap();
  const std::vector<uint8_t> before = ImageWithoutLogo();
  // The lengths lie on both sides of the limit: 229 is stored whole, 230 ends in ".bm", 231 in
  // ".b", and 255 loses the extension and 22 more letters.
  for (size_t length : {size_t{229}, size_t{230}, size_t{231}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string base = std::string(length - 4, 'n') + ".bmp";
    const std::string stored = base.substr(0, kStoredLimit);
    ScratchDir dir;
    // The bitmap lies in a subdirectory to separate the two names: the checking line repeats the
    // path as given, while the member holds the base name only.
    testing::fs::create_directory(dir / "pics");
    WriteBytes(dir / "bios.bin", before);
    WriteBytes(dir / "pics" / base, bitmap.Bytes());
    const PackedMember member = PackWithBiostool(LogoDataOf(bitmap, 0), stored);
    ProcessResult r = RunBioslogo({"bios.bin", "pics/" + base}, dir.path());
    EXPECT_EQ(r.out, kBanner + CheckingLine("pics/" + base) + member.out + "Successfully!\n");
    EXPECT_EQ(r.exit_code, 0);

    const std::vector<uint8_t> after = ReadBytes(dir / "bios.bin");
    // The checks below index into the member header and name, so an image too short for them has
    // to stop the test here.
    ASSERT_GT(after.size(), kChainEnd + 22 + kStoredLimit);
    EXPECT_LE(after[kChainEnd], 0xFE);
    EXPECT_EQ(after[kChainEnd + 21], stored.size());
    EXPECT_EQ(std::string(after.begin() + kChainEnd + 22,
                          after.begin() + kChainEnd + 22 + after[kChainEnd + 21]),
              stored);
    EXPECT_EQ(after, Inserted(before, kChainEnd, member.bytes));

    // The walk by biostool is a second reading of the image: it must list the shortened name and
    // report the logo at 0x1EE, the end of the chain.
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
    // An empty reference would make Inserted adjust the byte before the member position, since it
    // computes at + 0 - 1, and the expected image would be meaningless.
    ASSERT_FALSE(reference.empty());
    const std::vector<uint8_t> before = ImageWithoutLogo(40000);
    // The corpus bitmap is written under the name LOGO.BMP whatever its own name is, because the
    // name is stored in the member and has to match the reference.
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
  // Each line is three runs, 255 + 255 + 190 = 700 pixels, and the end-of-line pair 0, 0. That is
  // 8 bytes a line and 3200 in all, against 280000 once expanded.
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
    // The compressed file must stay below the limit of 51200 bytes, so that the expanded copy is
    // what crosses it.
    ASSERT_LT(wide.Bytes().size(), 100u * 512u);
    testing::ProcessOptions o;
    o.cwd = dir.path();
    // The shell sets the limit and exec passes it on to bioslogo, whose path arrives as $0; the
    // exit code is then its own. Passing the limit also raises SIGXFSZ, which ends a process by
    // default, so the message and the code 1 require that the write returns an error instead.
    ProcessResult r =
        testing::RunProcess("/bin/sh",
                            {"-c", "ulimit -f " + c.limit + R"(; exec "$0" bios.bin wide.bmp)",
                             testing::BioslogoBinary().string()},
                            o);
    const std::string checking = "Checking wide\\.bmp file, please wait moment\\.\\.\\. \n";
    // The banner is written out as a pattern because kBanner is plain text: its parentheses would
    // form a group and match no parentheses. A pattern is needed for the random part of the
    // temporary file name.
    const std::string banner =
        "bioslogo Version 2\\.0  Copyright \\(C\\) 2026 The bioslogo Authors\n";
    EXPECT_TRUE(std::regex_match(r.out, std::regex(banner + checking + c.out))) << r.out;
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The copy is gone in both rows, after the failed write as well as after the refusal of the
    // width.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "wide.bmp"}));
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
  }
}

}  // namespace
}  // namespace bioslogo
