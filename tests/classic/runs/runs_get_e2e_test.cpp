// SPDX-License-Identifier: GPL-3.0-or-later
// The get run of the real binary, and the get and display runs on a logo in another format, in
// a scratch directory: keys come from standard input (a byte each; Esc is 27; its end reads as a
// key other than Esc and answers the overwrite question with No). Console output, exit code and
// files are compared byte for byte, and no temporary file may remain.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "classic/runs/runs_get_display_test_support.h"
#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = testing::fs;
using testing::ImageWithoutLogo;
using testing::kBanner;
using testing::kUsage;
using testing::ReadBytes;
using testing::WithBadAttribute;

using Files = std::map<std::string, std::vector<uint8_t>>;
using namespace get_display_test;  // NOLINT(google-build-using-namespace)

// What /g writes: the logo data with "BM" in its first word.
std::vector<uint8_t> SavedBitmap() {
  std::vector<uint8_t> b = LogoData();
  b[0] = 'B';
  b[1] = 'M';
  return b;
}

// A stored logo member whose data the end of the file cuts short.
std::vector<uint8_t> ImageWithCutLogo() {
  testing::ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  std::vector<uint8_t> logo = testing::StoredMember("LOGO.BMP", 0x4000, 0x0000, 5000);
  logo.resize(logo.size() - 4900);
  b.Append(logo);
  return b.bytes;
}

TEST(GetRun, EndsWithoutWritingTheBitmap) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  std::vector<uint8_t> four_bit = LogoData();
  four_bit[28] = 4;
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string keys;
    std::string out;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"BIOS file cannot be opened",
       {},
       {"none.bin", "out.bmp", "/g"},
       "",
       kBanner + "Not open file none.bin\n\n",
       0},
      {"no bitmap name",
       {{"bios.bin", ImageWithLogo()}},
       {"bios.bin", "/g"},
       "",
       kBanner + "You have to indicate BmpFile option! \n" + kUsage,
       0},
      {"no logo",
       {{"bios.bin", ImageWithoutLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " Y",
       kBanner + NoLogo("bios.bin"),
       0},
      {"no logo, no bitmap yet",
       {{"bios.bin", ImageWithoutLogo()}},
       {"bios", "out", "/g"},
       "",
       kBanner + NoLogo("bios.BIN"),
       0},
      {"header error",
       {{"bios.bin", WithBadAttribute(ImageWithLogo())}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "position 19 not be 20h, file bios.bin error!\n",
       0},
      {"logo data cut short",
       {{"bios.bin", ImageWithCutLogo()}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "Can't read\n",
       1},
      {"Esc at the preview",
       {{"bios.bin", ImageWithLogo()}},
       {"bios.bin", "out.bmp", "/g"},
       kEsc,
       kBanner + InfoLine("bios.bin"),
       0},
      {"Esc at the preview, bitmap exists",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       kEsc + "Y",
       kBanner + InfoLine("bios.bin"),
       0},
      {"logo of 4 bits per pixel",
       {{"bios.bin", ImageWithLogo(four_bit)}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "This is a 4bit bitmap in bios.bin file not supported\n",
       0},
      {"answer No",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " N",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?N",
       0},
      {"answer n after an unknown key",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       " qn",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?q\nOverwrite OUT.BMP (Yes/No/All)?n",
       0},
      {"no answer at all",
       {{"bios.bin", ImageWithLogo()}, {"out.bmp", old_bitmap}},
       {"bios.bin", "out.bmp", "/g"},
       "",
       kBanner + "Overwrite OUT.BMP (Yes/No/All)?",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOn(c.files, c.args, c.keys);
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, c.exit_code);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

TEST(GetRun, SavesTheLogoAsTheBitmap) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  const std::string question = "Overwrite OUT.BMP (Yes/No/All)?";
  struct Case {
    const char* what;
    bool bitmap_exists;
    std::string keys;
    std::string out;
  };
  const Case cases[] = {
      {"new bitmap", false, "", kBanner},
      {"Yes", true, " Y", kBanner + question + "Y\n"},
      {"yes", true, " y", kBanner + question + "y\n"},
      {"All", true, " A", kBanner + question + "A\n"},
      {"x, then Yes", true, " xY", kBanner + question + "x\n" + question + "Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = {{"bios.bin", ImageWithLogo()}};
    if (c.bitmap_exists) files["out.bmp"] = old_bitmap;
    Outcome o = RunOn(files, {"bios.bin", "out.bmp", "/g"}, c.keys, {{"out.bmp", SavedBitmap()}});
    EXPECT_EQ(o.run.out, c.out);
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, (std::vector<std::string>{"bios.bin", "out.bmp"}));
  }
}

TEST(GetRun, LogoTooLargeEndsWithOneAndWritesNoFile) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  struct Case {
    const char* what;
    Files files;
  };
  const Case cases[] = {
      {"no bitmap yet", {{"bios.bin", ImageWithHugeLogo()}}},
      {"bitmap exists", {{"bios.bin", ImageWithHugeLogo()}, {"out.bmp", old_bitmap}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOn(c.files, {"bios.bin", "out.bmp", "/g"}, " Y");
    EXPECT_EQ(o.run.out, kBanner + TooLarge("bios.bin"));
    EXPECT_EQ(o.run.exit_code, 1);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

std::string OtherFormat(const std::string& bios_name) {
  return "The logo in " + bios_name + " is in a format that cannot be shown\n";
}

// Logo members whose data does not begin with a bitmap info header (biSize 40, one plane,
// a bit count of 1, 4, 8, 16, 24 or 32).
std::vector<std::pair<const char*, std::vector<uint8_t>>> LogosInOtherFormats() {
  std::vector<uint8_t> archive = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
  for (int i = 0; i < 3000; ++i) archive.push_back(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> core_header = LogoData();
  core_header[14] = 12;  // the 12-byte header of another bitmap format
  std::vector<uint8_t> two_bits = LogoData();
  two_bits[28] = 2;
  return {{"another archive", archive},
          {"another bitmap header", core_header},
          {"2 bits per pixel", two_bits},
          {"three bytes", {0x30, 0x01, 0x42}}};
}

// Such a logo is named and not drawn: /d and /t go on with the next file (Esc at its wait
// included, as after a logo of another depth); /g writes nothing.
TEST(GetAndDisplayRuns, LogoInAnotherFormatIsNamedAndNotShown) {
  const std::vector<uint8_t> old_bitmap = {'O', 'L', 'D'};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool second_image;  // b.bin with a logo that is shown
    bool bitmap_exists;
    std::string keys;
    std::string out;
    bool first_logo_only = false;  // the pauses of /t take a second each
  };
  const std::string total = "Total such *.BIN files : 2\n";
  const Case cases[] = {
      {"display", {"a.bin", "/d"}, false, false, "k", kBanner + OtherFormat("a.bin")},
      {"display, a key each",
       {"*.bin", "/d"},
       true,
       false,
       "kk",
       kBanner + OtherFormat("a.bin") + total},
      {"display, Esc goes on",
       {"*.bin", "/d"},
       true,
       false,
       kEsc + kEsc,
       kBanner + OtherFormat("a.bin") + InfoLine("b.bin")},
      {"timed",
       {"*.bin", "/t"},
       true,
       false,
       kEsc + kEsc,
       kBanner + OtherFormat("a.bin") + total,
       true},
      {"get", {"a.bin", "out.bmp", "/g"}, false, false, "", kBanner + OtherFormat("a.bin")},
      {"get, bitmap exists",
       {"a.bin", "out.bmp", "/g"},
       false,
       true,
       " y",
       kBanner + OtherFormat("a.bin")},
  };
  bool first_logo = true;
  for (const auto& [logo_what, logo] : LogosInOtherFormats()) {
    const std::vector<uint8_t> image = ImageWithLogo(logo);
    for (const Case& c : cases) {
      if (c.first_logo_only && !first_logo) continue;
      SCOPED_TRACE(std::string(logo_what) + ": " + c.what);
      Files files = {{"a.bin", image}};
      if (c.second_image) files["b.bin"] = ImageWithLogo();
      if (c.bitmap_exists) files["out.bmp"] = old_bitmap;
      Outcome o = RunOn(files, c.args, c.keys);
      EXPECT_EQ(o.run.out, c.out);
      EXPECT_EQ(o.run.exit_code, 0);
      EXPECT_EQ(o.entries_after, o.entries_before);
    }
    first_logo = false;
  }
}

TEST(GetAndDisplayRuns, ReferenceImageWithALogoInAnotherFormat) {
  const fs::path name = "corpus/bios/sample-other-format-logo-128k.bin";
  BIOSLOGO_REQUIRE_SHARED_FILE(name);
  const fs::path image = *testing::SharedDir() / name;
  for (const char* mode : {"/d", "/t", "/g"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"image.bin", mode};
    if (std::string(mode) == "/g") args.push_back("out.bmp");
    Outcome o = RunOn({{"image.bin", ReadBytes(image)}}, args, "k");
    EXPECT_EQ(o.run.out, kBanner + OtherFormat("image.bin"));
    EXPECT_EQ(o.run.exit_code, 0);
    EXPECT_EQ(o.entries_after, o.entries_before);
  }
}

}  // namespace
}  // namespace bioslogo
