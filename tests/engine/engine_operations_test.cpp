// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's operations over memory, each on a few small images built member by member:
// where a new logo goes, what a clear leaves, what comes back out, and what is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/engine.h"
#include "engine/insertion_steps.h"
#include "support/bios_image.h"
#include "support/picture_test_bitmaps.h"

namespace bioslogo::engine {
namespace {

using core::ErrorCode;
using testing::ImageBuilder;

constexpr uint32_t kImageSize = 4096;

// "A.ROM" (header 27 + 5 bytes, 100 bytes of data, a trailer byte) at 0: 133 bytes.
// "B.ROM" (header 32, 50 bytes, trailer) at 133: 83 bytes, so the next record starts at 216.
// A stored logo "LOGO.BMP" (header 35, 200 bytes, trailer) there: 236 bytes, up to 452.
Bytes ImageOf(bool with_logo, bool logo_last = true) {
  ImageBuilder b;
  b.Member("A.ROM", 0x1000, 0, 100);
  b.Member("B.ROM", 0x2000, 0, 50);
  if (with_logo) b.Logo(200);
  if (!logo_last) b.Member("C.ROM", 0x3000, 0, 20);
  b.PadTo(kImageSize, 0xFF);
  return b.bytes;
}

uint8_t Sum8(const Bytes& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

Bytes Bitmap(uint32_t width, uint32_t height) {
  return testing::PlainBitmap(width, height).Bytes();
}

InsertOptions Placed(uint16_t word) {
  InsertOptions options;
  options.placement = word;
  return options;
}

TEST(EngineInsertLogo, TheMemberGoesWhereTheOldLogoOrTheFreeSpaceBeganAndTheSumStays) {
  struct Case {
    const char* what;
    Bytes image;
  } cases[] = {
      {"no logo yet", ImageOf(false)},
      {"an old logo", ImageOf(true)},
  };
  const Bytes bmp = Bitmap(4, 2);
  for (const Case& c : cases) {
    core::Result<Bytes> out = InsertLogo(c.image, bmp, Placed(0x0041));
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(out->size(), kImageSize) << c.what;
    EXPECT_EQ(Bytes(out->begin(), out->begin() + 216),
              Bytes(c.image.begin(), c.image.begin() + 216))
        << c.what;
    EXPECT_EQ(std::string(out->begin() + 216 + 2, out->begin() + 216 + 7).substr(0, 3), "-lh")
        << c.what;
    EXPECT_EQ(Sum8(*out), Sum8(c.image)) << c.what;
    // The bitmap comes back as it went in: 4 pixels a row need no padding, and an 8-bit
    // bitmap with a clean colour table is its own logo data.
    core::Result<Bytes> back = GetLogoBitmap(*out);
    ASSERT_TRUE(back) << c.what;
    EXPECT_EQ(*back, bmp) << c.what;
  }
}

TEST(EngineInsertLogo, Refusals) {
  Bytes tiny = ImageOf(false);
  tiny.resize(216 + 40);  // 40 bytes of free space
  const Bytes not_bitmap(200, 0x42);
  struct Case {
    const char* what;
    Bytes image;
    Bytes bitmap;
    ErrorCode code;
    core::Subject subject;  // whom the error is about
  } cases[] = {
      {"no room", tiny, Bitmap(64, 64), ErrorCode::kNoRoom, core::Subject::kImage},
      {"logo not last", ImageOf(true, false), Bitmap(4, 2), ErrorCode::kLogoNotLast,
       core::Subject::kImage},
      {"no chain", Bytes(kImageSize, 0xFF), Bitmap(4, 2), ErrorCode::kChainChecksum,
       core::Subject::kImage},
      {"not a bitmap", ImageOf(false), not_bitmap, ErrorCode::kNotBitmap, core::Subject::kPicture},
      {"too wide", ImageOf(false), Bitmap(641, 2), ErrorCode::kBitmapTooWide,
       core::Subject::kPicture},
  };
  for (const Case& c : cases) {
    core::Result<Bytes> out = InsertLogo(c.image, c.bitmap, Placed(0x0041));
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().code, c.code) << c.what;
    EXPECT_EQ(out.error().subject, c.subject) << c.what;
  }
}

// A member too long for an image is told against the smaller of its two bounds, the room
// and the size limit of an image without resynchronisation: the one that names the largest
// logo the image takes.
TEST(EngineInsertLogo, ATooLongMemberIsToldAgainstTheSmallerBound) {
  Bytes roomy = ImageOf(false);
  roomy.resize(216 + 200'000, 0xFF);  // free space far beyond the size limit of 84,736 bytes
  Bytes tiny = ImageOf(false);
  tiny.resize(216 + 40);
  // Noise does not pack: its member is about as long as its pixels.
  const auto noise = [](uint32_t width, uint32_t height) {
    testing::TestBitmap b = testing::PlainBitmap(width, height);
    uint32_t state = 1;
    for (uint8_t& p : b.pixels) {
      state = state * 1103515245u + 12345u;
      p = static_cast<uint8_t>(state >> 24);
    }
    return b.Bytes();
  };
  struct Case {
    const char* what;
    Bytes image;
    Bytes bitmap;
    ErrorCode code;
    uint64_t bound;
  } cases[] = {
      {"longer than the room and the limit", roomy, noise(640, 480), ErrorCode::kOverSizeLimit,
       84'736},
      {"longer than the limit only", roomy, noise(640, 200), ErrorCode::kOverSizeLimit, 84'736},
      {"longer than the room, within the limit", tiny, Bitmap(64, 64), ErrorCode::kNoRoom, 40},
  };
  for (const Case& c : cases) {
    uint64_t length = 0;
    core::Result<Bytes> out = InsertLogo(c.image, c.bitmap, Placed(0x0041), &length);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().code, c.code) << c.what;
    EXPECT_EQ(out.error().value, c.bound) << c.what;
    EXPECT_EQ(out.error().size, length) << c.what;
    EXPECT_GE(length, c.bound) << c.what;
  }
}

TEST(EngineClearLogo, TheLogoBecomesFillerAndTheLastFreeByteKeepsTheSum) {
  const Bytes with_logo = ImageOf(true);
  core::Result<Bytes> cleared = ClearLogo(with_logo);
  ASSERT_TRUE(cleared);
  ASSERT_EQ(cleared->size(), kImageSize);
  EXPECT_EQ(Bytes(cleared->begin(), cleared->begin() + 216),
            Bytes(with_logo.begin(), with_logo.begin() + 216));
  EXPECT_EQ(Bytes(cleared->begin() + 216, cleared->end() - 1), Bytes(kImageSize - 217, 0xFF));
  EXPECT_EQ(Sum8(*cleared), Sum8(with_logo));

  // Without a logo there is nothing to wipe and nothing to balance.
  const Bytes without = ImageOf(false);
  core::Result<Bytes> same = ClearLogo(without);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, without);

  struct Case {
    const char* what;
    Bytes image;
    ErrorCode code;
  } refusals[] = {
      {"logo not last", ImageOf(true, false), ErrorCode::kLogoNotLast},
      {"no chain", Bytes(kImageSize, 0xFF), ErrorCode::kChainChecksum},
  };
  for (const Case& c : refusals) {
    core::Result<Bytes> out = ClearLogo(c.image);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().code, c.code) << c.what;
  }
}

// Writes down what an insertion or a clear tells, and stops it at the step named `stop_at`.
class StepLog final : public ChangeObserver {
 public:
  explicit StepLog(std::string stop_at = "") : stop_at_(std::move(stop_at)) {}
  bool Expanding() override { return Step("expanding"); }
  bool Expanded(ByteView copy) override { return Step("expanded " + std::to_string(copy.size())); }
  bool Converting() override { return Step("converting"); }
  bool Walked(const bios::WalkResult& walk, const bios::WorkingCopy* copy) override {
    return Step(std::string("walked ") + (walk.Clean() && copy != nullptr ? "clean" : "finding"));
  }
  bool Packing(ByteView logo_data) override {
    return Step("packing " + std::to_string(logo_data[0]) + "," + std::to_string(logo_data[1]));
  }
  bool Packed(const lzh::PackedMember& member) override {
    return Step("packed " + std::to_string(member.bytes.size()));
  }
  std::vector<std::string> steps;

 private:
  bool Step(const std::string& step) {
    steps.push_back(step);
    return step.rfind(stop_at_, 0) != 0 || stop_at_.empty();
  }
  std::string stop_at_;
};

TEST(EngineObserver, HearsEveryStepInItsOrderAndStopsTheWorkWhereItSays) {
  // A 4 x 2 RLE8 bitmap (two rows of 4 pixels and the end of the bitmap): expanded, its 8
  // pixel bytes after the 54 + 16 bytes of headers and table.
  testing::TestBitmap rle = testing::PlainBitmap(4, 2);
  rle.Colours(testing::PlainColours(4));
  rle.compression = 1;
  rle.pixels = {4, 1, 0, 0, 4, 2, 0, 1};
  const Bytes bitmap = rle.Bytes();
  const Bytes image = ImageOf(true);
  uint64_t length = 0;
  const core::Result<Bytes> plain = InsertLogo(image, bitmap, Placed(0x0041), &length);
  ASSERT_TRUE(plain);
  const std::vector<std::string> all = {"expanded 78", "converting", "walked clean", "packing 65,0",
                                        "packed " + std::to_string(length)};
  {
    StepLog log;
    core::Result<Bytes> heard = InsertLogo(image, bitmap, Placed(0x0041), nullptr, &log);
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, *plain);
    std::vector<std::string> expected = {"expanding"};
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(log.steps, expected);
  }
  for (const char* stop : {"expanding", "expanded", "converting", "walked", "packing", "packed"}) {
    SCOPED_TRACE(stop);
    StepLog log(stop);
    core::Result<Bytes> stopped = InsertLogo(image, bitmap, Placed(0x0041), nullptr, &log);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, ErrorCode::kCannotWrite);
    EXPECT_EQ(log.steps.back().rfind(stop, 0), 0u) << "nothing after the step that stopped";
  }
  // A walk with a finding is told before its error comes back; the clear hears the walk only.
  StepLog refused;
  EXPECT_EQ(InsertLogo(ImageOf(true, false), bitmap, Placed(0), nullptr, &refused).error().code,
            ErrorCode::kLogoNotLast);
  EXPECT_EQ(refused.steps.back(), "walked finding");
  StepLog cleared;
  ASSERT_TRUE(ClearLogo(image, &cleared));
  EXPECT_EQ(cleared.steps, std::vector<std::string>{"walked clean"});
  StepLog clear_stopped("walked");
  EXPECT_EQ(ClearLogo(image, &clear_stopped).error().code, ErrorCode::kCannotWrite);
}

TEST(EngineGetLogoBitmap, TheStoredPictureWithItsSignature) {
  // 3 pixels a row are stored in 4; the logo data ends after the last pixel of the top row,
  // one byte before the bitmap's end. A placement without the boot messages leaves the
  // colour table as it was.
  const Bytes narrow = Bitmap(3, 2);
  core::Result<Bytes> image = InsertLogo(ImageOf(false), narrow, Placed(0x0001));
  ASSERT_TRUE(image);
  core::Result<Bytes> back = GetLogoBitmap(*image);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Bytes(narrow.begin(), narrow.end() - 1));

  struct Case {
    const char* what;
    Bytes image;
    ErrorCode code;
  } refusals[] = {
      {"no logo", ImageOf(false), ErrorCode::kNoLogo},
      {"a logo that is no bitmap", ImageOf(true), ErrorCode::kLogoNotBitmap},
  };
  for (const Case& c : refusals) {
    core::Result<Bytes> out = GetLogoBitmap(c.image);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().code, c.code) << c.what;
  }
}

TEST(EngineInspectImage, WhereANewLogoGoesAndHowMuchRoomItHas) {
  struct Case {
    const char* what;
    Bytes image;
    bool has_logo;
    uint32_t logo_offset;
    uint32_t room;
    bool can_take_logo;
    ErrorCode problem;
  } cases[] = {
      {"no logo", ImageOf(false), false, 0, kImageSize - 216, true, ErrorCode::kNone},
      {"a logo", ImageOf(true), true, 216, kImageSize - 216, true, ErrorCode::kNone},
      {"logo not last", ImageOf(true, false), true, 216, 0, false, ErrorCode::kLogoNotLast},
  };
  for (const Case& c : cases) {
    core::Result<ImageFacts> facts = InspectImage(c.image);
    ASSERT_TRUE(facts) << c.what;
    EXPECT_EQ(facts->image_size, kImageSize) << c.what;
    EXPECT_EQ(facts->has_logo, c.has_logo) << c.what;
    if (c.has_logo) {
      ASSERT_TRUE(facts->logo) << c.what;
      EXPECT_EQ(facts->logo->offset, c.logo_offset) << c.what;
      EXPECT_EQ(facts->logo->original_size, 200u) << c.what;
    }
    if (c.can_take_logo) {
      EXPECT_EQ(facts->new_logo_offset, 216u) << c.what;
    }
    EXPECT_EQ(facts->room, c.room) << c.what;
    EXPECT_EQ(facts->can_take_logo, c.can_take_logo) << c.what;
    EXPECT_EQ(facts->problem, c.problem) << c.what;
    EXPECT_FALSE(facts->picture) << c.what;  // the stored logo's bytes are no bitmap
  }

  core::Result<Bytes> inserted = InsertLogo(ImageOf(false), Bitmap(4, 2), Placed(0x0041));
  ASSERT_TRUE(inserted);
  core::Result<ImageFacts> facts = InspectImage(*inserted);
  ASSERT_TRUE(facts && facts->picture);
  EXPECT_EQ(facts->picture->width, 4u);
  EXPECT_EQ(facts->picture->height, 2u);
  EXPECT_EQ(facts->picture->bits_per_pixel, 8u);
  EXPECT_EQ(facts->picture->colours, 256u);
  EXPECT_EQ(facts->picture->placement_word, 0x0041);

  core::Result<ImageFacts> none = InspectImage(Bytes(kImageSize, 0xFF));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, ErrorCode::kChainChecksum);
}

TEST(EngineListMembers, EveryMemberOnPastALogoThatIsNotLast) {
  struct Expected {
    uint32_t offset;
    const char* name;
    uint32_t size;
    uint16_t segment;
    bool is_logo;
  };
  struct Case {
    const char* what;
    Bytes image;
    std::vector<Expected> members;
  } cases[] = {
      {"two members",
       ImageOf(false),
       {{0, "A.ROM", 100, 0x1000, false}, {133, "B.ROM", 50, 0x2000, false}}},
      {"and a logo",
       ImageOf(true),
       {{0, "A.ROM", 100, 0x1000, false},
        {133, "B.ROM", 50, 0x2000, false},
        {216, "LOGO.BMP", 200, 0x4000, true}}},
      // "C.ROM" (header 32, 20 bytes, trailer) behind the logo's record.
      {"a member behind the logo",
       ImageOf(true, false),
       {{0, "A.ROM", 100, 0x1000, false},
        {133, "B.ROM", 50, 0x2000, false},
        {216, "LOGO.BMP", 200, 0x4000, true},
        {452, "C.ROM", 20, 0x3000, false}}},
  };
  for (const Case& c : cases) {
    core::Result<std::vector<MemberFacts>> list = ListMembers(c.image);
    ASSERT_TRUE(list) << c.what;
    ASSERT_EQ(list->size(), c.members.size()) << c.what;
    for (size_t i = 0; i < c.members.size(); ++i) {
      const MemberFacts& got = (*list)[i];
      const Expected& want = c.members[i];
      EXPECT_EQ(got.offset, want.offset) << c.what << " " << i;
      EXPECT_EQ(got.name, want.name) << c.what << " " << i;
      EXPECT_EQ(got.method, "-lh0-") << c.what << " " << i;
      EXPECT_EQ(got.packed_size, want.size) << c.what << " " << i;
      EXPECT_EQ(got.original_size, want.size) << c.what << " " << i;
      EXPECT_EQ(got.load_segment, want.segment) << c.what << " " << i;
      EXPECT_EQ(got.is_logo, want.is_logo) << c.what << " " << i;
    }
  }
  core::Result<std::vector<MemberFacts>> none = ListMembers(Bytes(kImageSize, 0xFF));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, ErrorCode::kChainChecksum);
}

}  // namespace
}  // namespace bioslogo::engine
