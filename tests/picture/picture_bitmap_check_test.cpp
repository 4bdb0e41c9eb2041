// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the insertion's bitmap over its bytes (its outcomes in their order) and the
// check of the bitmap file with bioslogo's messages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "classic/change_files.h"
#include "core/byte_order.h"
#include "files/temp_files.h"
#include "picture/bitmap_check.h"
#include "picture/picture_bitmap_check_test_support.h"
#include "support/picture_test_bitmaps.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using core::ErrorCode;
using core::ReadLe32;
using core::WriteLe32;
using testing::Captured;
using testing::ScratchDir;
using testing::TestBitmap;
using testing::WorkingDirectory;
using namespace bitmap_check_test;  // NOLINT(google-build-using-namespace)

std::string UsageText() {
  return testing::Capture([] { ShowUsage("bioslogo", false); }).out;
}

std::string Checking(const std::string& name) {
  return "Checking " + name + " file, please wait moment... \n";
}

struct CheckRun {
  Captured captured;
  std::string logo_name;              // the returned name, for an accepted bitmap
  std::vector<uint8_t> logo;          // its content
  std::vector<std::string> leftover;  // what the scratch directory holds but the bitmap
};

// Runs CheckBitmapFile on `path` with the scratch directory as the working directory. An
// accepted bitmap's logo data file is read and removed.
CheckRun RunCheck(const ScratchDir& dir, const std::string& path, const RunOptions& options) {
  CheckRun run;
  WorkingDirectory in(dir.path());
  run.captured =
      testing::Capture([&] { run.logo_name = OrEndRun(classic::CheckBitmapFile(path, options)); });
  for (const std::string& e : dir.Entries()) {
    if (e != "logo.bmp") run.leftover.push_back(e);
  }
  if (!run.logo_name.empty()) {
    run.logo = testing::ReadBytes(dir.path() / run.logo_name);
    EXPECT_TRUE(files::IsTempFileRegistered(run.logo_name));
    files::RemoveTempFile(run.logo_name);
  }
  return run;
}

CheckRun RunCheck(const ScratchDir& dir, const TestBitmap& bitmap, bool n = false) {
  testing::WriteBytes(dir / "logo.bmp", bitmap.Bytes());
  RunOptions options;
  options.accept_unsigned = n;
  options.program_path = "bioslogo";
  return RunCheck(dir, "logo.bmp", options);
}

TestBitmap With(TestBitmap t, const std::function<void(TestBitmap&)>& change) {
  change(t);
  return t;
}

const char kWidthMessage[] = "The width of the logo.bmp bitmap couldn't be larger than 640!\n\n";
const char kHeightMessage[] = "The height of the logo.bmp bitmap couldn't be larger than 480!\n\n";
const char kDamagedMessage[] = "logo.bmp is a damaged bitmap file\n\n";

struct CheckCase {
  const char* what;
  TestBitmap bitmap;
  bool n;
  ErrorCode code;       // of the check over the bytes; kNone for an accepted bitmap
  uint64_t value;       // the error's value: the bit count, the height or the width
  std::string message;  // after the "Checking" line; empty for an accepted bitmap
  bool usage;
};

std::vector<CheckCase> CheckCases() {
  TestBitmap small = testing::PlainBitmap(4, 2);
  const uint32_t negative_two = 0xFFFFFFFEu;
  const std::string depth24 = "logo.bmp is a 24bit bitmap file not supported\n\n";
  return {
      {"640 x 480", testing::PlainBitmap(640, 480), false, ErrorCode::kNone, 0, "", false},
      {"641 wide", testing::PlainBitmap(641, 1), false, ErrorCode::kBitmapTooWide, 641,
       kWidthMessage, false},
      {"481 high", testing::PlainBitmap(1, 481), false, ErrorCode::kBitmapTooHigh, 481,
       kHeightMessage, false},
      {"top-down", With(small, [&](TestBitmap& t) { t.height = negative_two; }), false,
       ErrorCode::kBitmapTooHigh, negative_two, kHeightMessage, false},
      {"too high and too wide", testing::PlainBitmap(641, 481), false, ErrorCode::kBitmapTooHigh,
       481, kHeightMessage, false},
      {"24 bits", With(small, [](TestBitmap& t) { t.bits = 24; }), false, ErrorCode::kBitmapDepth,
       24, depth24, true},
      {"24 bits and too wide",
       With(testing::PlainBitmap(700, 1), [](TestBitmap& t) { t.bits = 24; }), false,
       ErrorCode::kBitmapDepth, 24, depth24, true},
      {"no signature", With(small, [](TestBitmap& t) { t.signature = 0x5858; }), false,
       ErrorCode::kNotBitmap, 0, "logo.bmp is not a bitmap file\n\n", true},
      {"no signature with /n", With(small, [](TestBitmap& t) { t.signature = 0x5858; }), true,
       ErrorCode::kNone, 0, "", false},
      {"pixel offset below the headers", With(small, [](TestBitmap& t) { t.off_bits = 53; }), false,
       ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"pixel offset beyond the end",
       With(small, [](TestBitmap& t) { t.off_bits = static_cast<uint32_t>(t.Bytes().size() + 1); }),
       false, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"pixel offset beyond the end before the depth",
       With(small,
            [](TestBitmap& t) {
              t.bits = 24;
              t.off_bits = 0x7FFFFFF0;
            }),
       false, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"pixels at the very end", With(small, [](TestBitmap& t) { t.pixels.clear(); }), false,
       ErrorCode::kNone, 0, "", false},
      {"shorter than the file header", With(small, [](TestBitmap& t) { t.truncate_to = 12; }),
       false, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"shorter than the info header", With(small, [](TestBitmap& t) { t.truncate_to = 40; }),
       false, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"shorter than the file header, /n",
       With(small,
            [](TestBitmap& t) {
              t.signature = 0;
              t.truncate_to = 1;
            }),
       true, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"colour table beyond the pixels",
       With(small, [](TestBitmap& t) { t.clr_used = 0x12345678; }), false,
       ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"0 entries stand for 256 that do not fit",
       With(small,
            [](TestBitmap& t) {
              t.Colours(testing::PlainColours(16));
              t.clr_used = 0;
            }),
       false, ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
      {"colour table beyond the pixels, too wide",
       With(testing::PlainBitmap(641, 1), [](TestBitmap& t) { t.clr_used = 0x12345678; }), false,
       ErrorCode::kBitmapTooWide, 641, kWidthMessage, false},
      {"300 entries inside the file",
       With(small, [](TestBitmap& t) { t.Colours(testing::PlainColours(300)); }), false,
       ErrorCode::kNone, 0, "", false},
      {"RLE8 700 wide", Rle8(700, 2, {3, 1, 0, 0, 3, 1, 0, 1}), false, ErrorCode::kBitmapTooWide,
       700, kWidthMessage, false},
      {"RLE8 481 high", Rle8(2, 481, {3, 1, 0, 1}), false, ErrorCode::kBitmapTooHigh, 481,
       kHeightMessage, false},
      {"RLE8 24 bits", With(Rle8(2, 2, {3, 1, 0, 1}), [](TestBitmap& t) { t.bits = 24; }), false,
       ErrorCode::kBitmapDepth, 24, depth24, true},
      {"RLE8 with a damaged table",
       With(Rle8(2, 2, {3, 1, 0, 1}), [](TestBitmap& t) { t.clr_used = 1000; }), false,
       ErrorCode::kBitmapDamaged, 0, kDamagedMessage, true},
  };
}

TEST(CheckBitmap, GivesTheFirstFailingTestInItsOrder) {
  for (const CheckCase& c : CheckCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = c.bitmap.Bytes();
    picture::CheckOptions options;
    options.accept_unsigned = c.n;
    core::Result<picture::BitmapHeaders> checked = picture::CheckBitmap(bytes, options);
    if (c.code == ErrorCode::kNone) {
      ASSERT_TRUE(checked.ok()) << core::ErrorName(checked.error().code);
      EXPECT_EQ(checked->off_bits, c.bitmap.OffBits());
      EXPECT_EQ(checked->bit_count, 8);
      EXPECT_EQ(checked->rle8, c.bitmap.compression != 0);
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(core::ErrorName(checked.error().code), core::ErrorName(c.code));
      EXPECT_EQ(checked.error().value, c.value);
    }
    // The two halves of the check give the same outcome.
    core::Result<picture::BitmapHeaders> headers = picture::CheckBitmapHeaders(bytes, options);
    if (!headers) {
      EXPECT_EQ(headers.error().code, c.code);
    } else {
      core::Status size = picture::CheckBitmapSize(bytes);
      EXPECT_EQ(size.ok() ? ErrorCode::kNone : size.error().code, c.code);
    }
  }
}

TEST(CheckBitmapFile, PrintsTheOutcomeAndLeavesOnlyTheLogoData) {
  const std::string usage = UsageText();
  for (const CheckCase& c : CheckCases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    CheckRun run = RunCheck(dir, c.bitmap, c.n);
    if (c.message.empty()) {
      EXPECT_EQ(run.captured.out, Checking("logo.bmp"));
      EXPECT_FALSE(run.captured.exit_code.has_value());
      ASSERT_EQ(run.leftover.size(), 1u);
      EXPECT_EQ("./" + run.leftover[0], run.logo_name);
      EXPECT_FALSE(run.logo.empty());
    } else {
      EXPECT_EQ(run.captured.out, Checking("logo.bmp") + c.message + (c.usage ? usage : ""));
      EXPECT_EQ(run.captured.exit_code, 0);
      EXPECT_TRUE(run.leftover.empty()) << run.leftover[0];
    }
    EXPECT_EQ(run.captured.err, "");
  }
}

TEST(CheckBitmapFile, FileThatCannotBeOpenedEndsWithOne) {
  ScratchDir dir;
  RunOptions options;
  options.program_path = "bioslogo";
  CheckRun run = RunCheck(dir, "absent.bmp", options);
  EXPECT_EQ(run.captured.out, "Not open file absent.bmp\n\n" + UsageText());
  EXPECT_EQ(run.captured.exit_code, 1);
  EXPECT_TRUE(run.leftover.empty());
}

// The logo data are worked out by the tests' own model of the conversion (LogoDataOf: the
// file's bytes, padding and rgbReserved cleared, cut after the top line's last pixel), with
// the signature where the placement word goes later.
TEST(CheckBitmapFile, AcceptedBitmapBecomesItsLogoData) {
  TestBitmap t;
  t.Colours({{255, 255, 255}, {10, 10, 10}, {128, 128, 128}, {200, 100, 50}}, 0x77);
  t.Picture(
      5, 3, [](uint32_t x, uint32_t line) { return static_cast<uint8_t>((x + line) % 4); }, 0xEE);
  std::vector<uint8_t> expected = testing::LogoDataOf(t, 0x4D42);
  ScratchDir dir;
  EXPECT_EQ(RunCheck(dir, t).logo, expected);

  // With /s the table is gray: red x 0.3 + green x 0.59 + blue x 0.11, each term truncated
  // from the exact product with the double weight (worked out once with python3's
  // fractions): 254, 8, 127 and 59 + 58 + 5 = 122.
  const uint8_t levels[] = {254, 8, 127, 122};
  for (size_t i = 0; i < 4; ++i) {
    for (size_t k = 0; k < 3; ++k) expected[54 + 4 * i + k] = levels[i];
  }
  RunOptions options;
  options.gray = true;
  testing::WriteBytes(dir / "logo.bmp", t.Bytes());
  EXPECT_EQ(RunCheck(dir, "logo.bmp", options).logo, expected);
}

// An RLE8 bitmap is converted from its expansion: the same logo data as the uncompressed
// bitmap with the header fields the expansion sets (the file size and the image size for
// 2 rows of 4 bytes).
TEST(CheckBitmapFile, Rle8BitmapIsConvertedFromItsExpansion) {
  TestBitmap rle = Rle8(3, 2, {2, 1, 1, 2, 0, 0, 0, 3, 3, 2, 1, 0, 1});
  TestBitmap plain = rle;
  plain.compression = 0;
  plain.Picture(3, 2, [](uint32_t x, uint32_t line) {
    return static_cast<uint8_t>(line == 1 ? (x < 2 ? 1 : 2) : 3 - x);
  });
  std::vector<uint8_t> expected = testing::LogoDataOf(plain, 0x4D42);
  WriteLe32(expected.data() + 2, plain.OffBits() + 8);
  WriteLe32(expected.data() + 34, 8);

  ScratchDir dir;
  CheckRun run = RunCheck(dir, rle);
  EXPECT_EQ(run.logo, expected);
  EXPECT_EQ(run.leftover.size(), 1u);  // the expanded copy is gone
}

TEST(CheckBitmapFile, TableTooSmallForTheMessageColours) {
  // /a2 and /a3, the last two of the 17 placements, show the boot messages: the colour table
  // must hold black, white and gray or room for them, and two plain colours are neither. The
  // other placements take the table.
  const struct {
    int index;
    const char* suffix;
    bool refused;
  } cases[] = {
      {15, "a2", true}, {16, "a3", true}, {0, "f0", false}, {6, "f01", false}, {14, "f41", false},
  };
  TestBitmap t;
  t.Colours(testing::PlainColours(2));
  t.Picture(2, 1, [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    ASSERT_STREQ(core::kPlacements[static_cast<size_t>(c.index)].code, c.suffix);
    ScratchDir dir;
    testing::WriteBytes(dir / "logo.bmp", t.Bytes());
    RunOptions options;
    options.placement_index = c.index;
    CheckRun run = RunCheck(dir, "logo.bmp", options);
    if (c.refused) {
      EXPECT_EQ(run.captured.out,
                Checking("logo.bmp") + "Not enough colours in logo.bmp for the boot messages!\n\n");
      EXPECT_EQ(run.captured.exit_code, 0);
      EXPECT_TRUE(run.logo_name.empty());
      EXPECT_TRUE(run.leftover.empty());
    } else {
      EXPECT_EQ(run.captured.out, Checking("logo.bmp"));
      EXPECT_FALSE(run.captured.exit_code.has_value());
      EXPECT_FALSE(run.logo_name.empty());
      EXPECT_EQ(run.leftover.size(), 1u);  // the logo data file
    }
  }
}

// --- The public test bitmaps ---

std::string ExpectedMessage(const std::string& name, const std::string& outcome,
                            const std::string& usage) {
  if (outcome == "accepted") return "";
  if (outcome == "not-bitmap") return name + " is not a bitmap file\n\n" + usage;
  if (outcome.rfind("depth-", 0) == 0) {
    return name + " is a " + outcome.substr(6) + "bit bitmap file not supported\n\n" + usage;
  }
  if (outcome == "height") {
    return "The height of the " + name + " bitmap couldn't be larger than 480!\n\n";
  }
  if (outcome == "width") {
    return "The width of the " + name + " bitmap couldn't be larger than 640!\n\n";
  }
  if (outcome.rfind("damaged-", 0) == 0) return name + " is a damaged bitmap file\n\n" + usage;
  ADD_FAILURE() << "unknown outcome " << outcome;
  return "";
}

TEST(CheckBitmapFile, PublicTestBitmapsGiveTheirOutcome) {
  BIOSLOGO_REQUIRE_SHARED();
  const testing::fs::path bmp = *testing::SharedDir() / "corpus" / "bmp";
  std::ifstream index(bmp / "index.tsv");
  ASSERT_TRUE(index) << "no index.tsv in " << bmp;
  const std::string usage = UsageText();
  std::string line;
  std::getline(index, line);  // the column names
  int files = 0;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    std::string file, outcome;
    if (!(fields >> file >> outcome)) continue;
    SCOPED_TRACE(file);
    ++files;
    const std::string path = (bmp / file).string();
    RunOptions options;
    options.program_path = "bioslogo";
    ScratchDir dir;
    CheckRun run = RunCheck(dir, path, options);
    std::string message = ExpectedMessage(path, outcome, usage);
    EXPECT_EQ(run.captured.out, Checking(path) + message);
    if (message.empty()) {
      EXPECT_FALSE(run.captured.exit_code.has_value());
      EXPECT_EQ(run.leftover.size(), 1u);
      EXPECT_GE(run.logo.size(), 54u);
    } else {
      EXPECT_EQ(run.captured.exit_code, 0);
      EXPECT_TRUE(run.leftover.empty());
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace bioslogo
