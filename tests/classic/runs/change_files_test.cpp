// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a change around the engine's insertion and clear (classic/change_files): the
// working copy on disk before the walk speaks, the walk's findings and the members that do not
// fit with their messages and ends of the run, and the read-back that must give the new image
// before it takes the old one's place.
#include "classic/change_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "classic/run_end.h"
#include "classic/runs/bios_file_test_support.h"
#include "engine/engine.h"
#include "files/temp_files.h"
#include "support/bios_image.h"
#include "support/picture_test_bitmaps.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
using Bytes = std::vector<uint8_t>;
using namespace bios_file_test;  // NOLINT(google-build-using-namespace)

const std::string kChecking = "Checking logo.bmp file, please wait moment... \n";

classic::RunOptions Options() {
  classic::RunOptions options;
  options.bios_name = "bios.bin";
  options.bmp_name = "logo.bmp";
  options.program_path = "bioslogo";
  return options;
}

// An 8-bit bitmap whose pixels do not compress.
Bytes NoisyBitmap(uint32_t w, uint32_t h) {
  std::mt19937 random(11);
  testing::TestBitmap t;
  t.Colours(testing::PlainColours(256));
  t.Picture(w, h, [&](uint32_t, uint32_t) { return static_cast<uint8_t>(random() & 0xFF); });
  return t.Bytes();
}

// The console's text with the packing's ratio written as "R%".
std::string WithoutRatio(const std::string& out) {
  return std::regex_replace(out, std::regex(R"(Adding logo\.bmp  [0-9]+\.[0-9]%)"),
                            "Adding logo.bmp  R%");
}

struct Change {
  Captured console;
  Bytes image_after;
  std::vector<std::string> entries;
};

// The insertion of `bitmap` (logo.bmp), or the clear without one, as the runs make it, on
// `image` (bios.bin) in `dir`, with `read_back` reading the working copy back.
Change RunChange(const ScratchDir& dir, const Bytes& image, const std::optional<Bytes>& bitmap,
                 const classic::ReadBack& read_back = classic::ReadWholeFile) {
  Change change;
  {
    testing::CurrentDirectory in(dir.path());  // temporary names go there
    WriteBytes(dir / "bios.bin", image);
    if (bitmap) WriteBytes(dir / "logo.bmp", *bitmap);
    const classic::RunOptions options = Options();
    change.console = Capture([&] {
      if (bitmap) {
        Bytes logo;
        std::string logo_name = OrEndRun(classic::CheckBitmapFile("logo.bmp", options, &logo));
        classic::ChangeFiles files(options, std::move(logo_name), read_back);
        OrEndRun(files.OpenImage());
        OrEndRun(files.Insert(logo));
      } else {
        classic::ChangeFiles files(options, std::string(), read_back);
        OrEndRun(files.OpenImage());
        OrEndRun(files.Clear());
      }
    });
    EndOfRunCleanup();
  }
  change.image_after = ReadBytes(dir / "bios.bin");
  change.entries = dir.Entries();
  return change;
}

TEST(ChangeFiles, TheWorkingCopyIsOnDiskBeforeTheWalkSpeaks) {
  ScratchDir dir;
  testing::CurrentDirectory in(dir.path());
  const Bytes image = ImageWithLogo(500);
  WriteBytes(dir / "bios.bin", image);
  const classic::RunOptions options = Options();
  const bios::WalkResult walk = bios::Walk(image, bios::WalkMode::kInsertion);
  core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(image, walk);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->logo_pos, kSystemRecord);
  EXPECT_EQ(copy->old_logo_len, 8 + 27 + 500 + 1u);
  EXPECT_EQ(copy->room, copy->old_logo_len + 2000);
  classic::ChangeFiles files(options, std::string());
  bool go_on = false;
  Captured c = Capture([&] {
    OrEndRun(files.OpenImage());
    go_on = files.Walked(walk, &*copy);
  });
  EXPECT_TRUE(go_on);
  EXPECT_EQ(c.out, "");
  EXPECT_FALSE(c.exit_code.has_value());
  std::vector<std::string> entries = dir.Entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string work = "./" + (entries[0] == "bios.bin" ? entries[1] : entries[0]);
  Bytes wiped = image;
  std::fill_n(wiped.begin() + kSystemRecord, copy->old_logo_len, 0xFF);
  EXPECT_EQ(ReadBytes(work), wiped);
  EXPECT_TRUE(files::IsTempFileRegistered(work));
  EndOfRunCleanup();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
}

TEST(ChangeFiles, WalkFindingsEndTheChangeWithTheImageAsItWas) {
  struct Case {
    const char* name;
    Bytes image;
    std::string out;
    int exit_code;
  };
  const std::string bios = "bios.bin";
  const std::vector<Case> cases = {
      {"header finding", testing::WithBadAttribute(ImageWithRoom(100), 0),
       "position 19 not be 20h, file " + bios + " error!\n", 0},
      {"empty image", {}, "Checksum error,file " + bios + " error!\n", 0},
      {"logo not last", ImageWithLogo(500, false),
       "Bios Error:The placement of Logo is not at the last!", 1},
  };
  for (const Case& c : cases) {
    for (const bool insertion : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (insertion ? ", insertion" : ", clear"));
      ScratchDir dir;
      std::optional<Bytes> bitmap;
      if (insertion) bitmap = NoisyBitmap(8, 4);
      Change change = RunChange(dir, c.image, bitmap);
      EXPECT_EQ(change.console.out, (insertion ? kChecking : "") + c.out);
      EXPECT_EQ(change.console.exit_code, c.exit_code);
      EXPECT_EQ(change.image_after, c.image);
      std::vector<std::string> expected = {"bios.bin"};
      if (insertion) expected.push_back("logo.bmp");
      EXPECT_EQ(change.entries, expected);
    }
  }
}

// The length of the member file that the insertion makes of `bitmap`.
uint64_t MemberLength(const Bytes& bitmap) {
  uint64_t length = 0;
  engine::InsertOptions options;
  options.member_name = "logo.bmp";
  // A member over the size limit is measured all the same.
  (void)engine::InsertLogo(ImageWithRoom(200000), bitmap, options, &length);
  return length;
}

TEST(ChangeFiles, MembersThatFitAndMembersThatDoNot) {
  const Bytes small = NoisyBitmap(64, 48);
  const Bytes large = NoisyBitmap(300, 290);
  const uint64_t small_length = MemberLength(small);
  const uint64_t large_length = MemberLength(large);
  ASSERT_GE(large_length, 84736u);
  char over_limit[80];
  std::snprintf(over_limit, sizeof over_limit,
                "8bios.bin has not enough space for adding LOGO (over %llXh bytes)\nFailed!\n",
                static_cast<unsigned long long>(large_length - 84736 + 60));
  struct Case {
    const char* name;
    Bytes bitmap;
    uint64_t room;
    std::string out;  // after the "Adding logo.bmp" line
    std::optional<int> exit_code;
  };
  const std::vector<Case> cases = {
      {"one byte of room left", small, small_length + 1, "Successfully!\n", std::nullopt},
      {"member as long as the room", small, small_length,
       "sbios.bin has not enough space for adding LOGO (over 3Ch bytes)\nFailed!\n", 0},
      {"over the size limit", large, 100000, over_limit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Bytes image = ImageWithRoom(static_cast<uint32_t>(c.room));
    Change change = RunChange(dir, image, c.bitmap);
    EXPECT_EQ(WithoutRatio(change.console.out), kChecking + "Adding logo.bmp  R%\n" + c.out);
    EXPECT_EQ(change.console.exit_code, c.exit_code);
    if (c.exit_code) {
      EXPECT_EQ(change.image_after, image);
    } else {
      engine::InsertOptions options;
      options.member_name = "logo.bmp";
      EXPECT_EQ(change.image_after, *engine::InsertLogo(image, c.bitmap, options));
      EXPECT_EQ(change.image_after[kSystemRecord + small_length], 0xFF);
    }
    EXPECT_EQ(change.entries, (std::vector<std::string>{"bios.bin", "logo.bmp"}));
  }
}

// The logo data file is read back for the packing, and the working copy before it replaces
// the image: a read-back that is not what the engine packed or made (the file system gave back
// other bytes) keeps the image as it was.
TEST(ChangeFiles, AReadBackThatIsNotTheNewImageKeepsTheImage) {
  // The insertion reads the logo data file first, then the working copy; the clear reads the
  // working copy only. `change` changes the bytes of the `nth` reading.
  auto changed = [](void (*change)(Bytes&), int nth = 1) -> classic::ReadBack {
    return [change, nth, count = 0](const std::string& name) mutable {
      std::optional<Bytes> bytes = classic::ReadWholeFile(name);
      if (bytes && ++count == nth) change(*bytes);
      return bytes;
    };
  };
  struct Case {
    const char* name;
    bool insertion;
    classic::ReadBack read_back;
    bool replaced;
    bool packed = true;
  };
  const std::vector<Case> cases = {
      {"insertion: the new image comes back", true, classic::ReadWholeFile, true},
      {"insertion: one byte of the logo data file differs", true,
       changed([](Bytes& b) { b[100] ^= 1; }), false, false},
      {"insertion: one byte of the logo differs", true,
       changed([](Bytes& b) { b[kSystemRecord + 100] ^= 1; }, 2), false},
      {"insertion: the copy is shorter", true, changed([](Bytes& b) { b.pop_back(); }, 2), false},
      {"insertion: a free byte differs", true,
       changed([](Bytes& b) { b[b.size() - 20] = 0xFE; }, 2), false},
      {"clear: the cleared image comes back", false, classic::ReadWholeFile, true},
      {"clear: one byte differs", false, changed([](Bytes& b) { b[kSystemRecord + 7] ^= 0x10; }),
       false},
      {"clear: the copy cannot be read", false,
       [](const std::string&) { return std::optional<Bytes>(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Bytes image = c.insertion ? ImageWithRoom(20000) : ImageWithLogo(500);
    std::optional<Bytes> bitmap;
    if (c.insertion) bitmap = NoisyBitmap(64, 48);
    Change change = RunChange(dir, image, bitmap, c.read_back);
    std::string before = c.insertion ? kChecking : "";
    if (c.insertion && c.packed) before += "Adding logo.bmp  R%\n";
    if (c.replaced) {
      EXPECT_EQ(WithoutRatio(change.console.out), before + (c.insertion ? "Successfully!\n" : ""));
      EXPECT_FALSE(change.console.exit_code.has_value());
      EXPECT_EQ(change.image_after, c.insertion ? *engine::InsertLogo(image, *bitmap,
                                                                      [] {
                                                                        engine::InsertOptions o;
                                                                        o.member_name = "logo.bmp";
                                                                        return o;
                                                                      }())
                                                : *engine::ClearLogo(image));
    } else {
      EXPECT_EQ(WithoutRatio(change.console.out),
                before + "Internal check failed: bios.bin is unchanged.\n");
      EXPECT_EQ(change.console.exit_code, 1);
      EXPECT_EQ(change.image_after, image);
    }
    std::vector<std::string> expected = {"bios.bin"};
    if (c.insertion) expected.push_back("logo.bmp");
    EXPECT_EQ(change.entries, expected);
  }
}

}  // namespace
}  // namespace bioslogo
