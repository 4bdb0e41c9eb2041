// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of an insertion that every face takes from the engine: which pictures go in as
// they are, a bitmap's fault told before an image's refusal, the board's refusal from the one
// inspection, and the bound that the fit and the insertion hold a member to.
#include "engine/insert_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/byte_order.h"
#include "engine/fit_target.h"
#include "support/bios_image.h"
#include "support/picture_test_bitmaps.h"

namespace bioslogo::engine {
namespace {

using core::ErrorCode;
using testing::ImageBuilder;
using testing::TestBitmap;

TestBitmap Sized(uint32_t w, uint32_t h, uint16_t bits = 8) {
  TestBitmap b = testing::PlainBitmap(w, h);
  b.bits = bits;
  return b;
}

TEST(PlanInsert, EightBitBitmapsThatFitTheScreenGoInAsTheyAre) {
  Bytes top_down = Sized(640, 480).Bytes();
  core::WriteLe32(top_down.data() + 22, static_cast<uint32_t>(-480));
  Bytes rle8 = Sized(320, 200).Bytes();
  core::WriteLe32(rle8.data() + 30, 1);
  const Bytes plain = Sized(320, 200).Bytes();
  const Bytes headers_only(plain.begin(), plain.begin() + 54);
  struct Case {
    const char* what;
    Bytes picture;
    bool convert_always;
    bool as_it_is;
  };
  const Case cases[] = {
      {"8-bit 320 x 200", Sized(320, 200).Bytes(), false, true},
      {"8-bit 640 x 480, top line first", top_down, false, true},
      {"RLE8", rle8, false, true},
      {"its headers alone", headers_only, false, true},
      {"8-bit 800 x 600", Sized(800, 600).Bytes(), false, false},
      {"8-bit 641 x 10", Sized(641, 10).Bytes(), false, false},
      {"8-bit 10 x 481", Sized(10, 481).Bytes(), false, false},
      {"24-bit", Sized(32, 16, 24).Bytes(), false, false},
      {"4-bit", Sized(32, 16, 4).Bytes(), false, false},
      {"not a bitmap", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false, false},
      {"8-bit, converted all the same (--fit)", Sized(320, 200).Bytes(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InsertPlan plan = PlanInsert(c.picture, c.convert_always);
    EXPECT_EQ(plan.as_it_is, c.as_it_is);
    EXPECT_EQ(plan.box_width, 640u);
    EXPECT_EQ(plan.box_height, 480u);
  }
}

// A bitmap of noise: its member is about as long as its pixels.
Bytes Noise(uint32_t w, uint32_t h) {
  TestBitmap b = testing::PlainBitmap(w, h);
  uint32_t state = 1;
  for (uint8_t& p : b.pixels) {
    state = state * 1103515245u + 12345u;
    p = static_cast<uint8_t>(state >> 24);
  }
  return b.Bytes();
}

// A chain of a system module and `room` bytes of free space; with `resynced`, its first
// header is damaged and the chain is found again at the next 64 KiB.
Bytes ImageWithRoom(uint32_t room, bool resynced, bool stored_system = false) {
  ImageBuilder b;
  if (resynced) {
    b.Member("BAD.ROM", 0xE000, 0, 50);
    b.bytes[1] ^= 0xFF;  // its header sum
    b.PadTo(0x10000, 0x00);
  }
  if (stored_system) {
    b.Member("SYSTEM.BIN", 0x5000, 0, 300, 2);
  } else {
    b.Member("EXT.ROM", 0xE000, 0, 300);
  }
  b.Fill(room, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

// An image that the inspection refuses: a bitmap put in as it is tells its own fault first,
// and a sound one the image's.
TEST(AsItIsRefused, TheBitmapsFaultComesBeforeTheImages) {
  const Bytes no_image(4096, 0x00);
  core::Result<ImageFacts> facts = InspectImage(no_image);
  ASSERT_FALSE(facts);
  const core::Error four_bits =
      AsItIsRefused(no_image, Sized(32, 16, 4).Bytes(), InsertOptions{}, facts.error());
  EXPECT_EQ(four_bits.code, ErrorCode::kBitmapDepth);
  EXPECT_EQ(four_bits.subject, core::Subject::kPicture);
  const core::Error eight_bits =
      AsItIsRefused(no_image, Sized(32, 16).Bytes(), InsertOptions{}, facts.error());
  EXPECT_EQ(eight_bits.code, facts.error().code);
  EXPECT_EQ(eight_bits.subject, core::Subject::kImage);
}

// An image found by resynchronisation has no size limit: a member is held to its room alone,
// in the facts, the fit and the insertion; other images to the smaller of the room and the
// limit of 84,736 bytes.
TEST(FitAndInsert, TheBoundOfAResynchronisedImageIsItsRoom) {
  struct Case {
    const char* what;
    bool resynced;
    uint64_t bound;
  };
  for (const Case& c : {Case{"resynchronised", true, 120'000}, Case{"walked", false, 84'736}}) {
    SCOPED_TRACE(c.what);
    const Bytes image = ImageWithRoom(120'000, c.resynced);
    core::Result<ImageFacts> facts = InspectImage(image);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->resynced, c.resynced);
    EXPECT_EQ(facts->room, 120'000u);
    EXPECT_EQ(LogoMemberBound(*facts), c.bound);
    core::Result<FitTarget> target = FitTargetOf(*facts, {});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->room, c.bound);

    // Noise at 400 x 300 packs into more than either bound: the fit shrinks it to the
    // largest size below this image's own bound.
    FitAndInsertRequest request;
    request.width = 400;
    request.height = 300;
    request.colours = 256;
    core::Result<FittedLogo> fitted = FitAndInsert(
        image, *facts, request, {},
        [](uint32_t w, uint32_t h, int) -> core::Result<Bytes> { return Noise(w, h); });
    ASSERT_TRUE(fitted) << core::ErrorName(fitted.error().code);
    EXPECT_LT(fitted->fit.member_length, c.bound);
    EXPECT_GT(fitted->fit.member_length, c.bound * 97 / 100);
    core::Result<ImageFacts> after = InspectImage(fitted->image);
    ASSERT_TRUE(after && after->logo);
    EXPECT_EQ(after->logo->original_size + 0u, static_cast<uint32_t>(fitted->fit.bitmap.size()));
  }
}

// The board's answer comes from the one inspection: a BIOS that shows no bitmap logo is
// refused before a picture is made, unless the check is off; one not known takes it.
TEST(FitAndInsert, TheBoardIsAnsweredFromTheInspection) {
  struct Case {
    const char* what;
    Bytes image;
    bool bios_check;
    ErrorCode refused;
  };
  const Case cases[] = {
      {"shows none", ImageWithRoom(20'000, false, true), true, ErrorCode::kNoBitmapLogoCode},
      {"shows none, no BIOS check", ImageWithRoom(20'000, false, true), false, ErrorCode::kNone},
      {"not known", ImageWithRoom(20'000, false), true, ErrorCode::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::Result<ImageFacts> facts = InspectImage(c.image);
    ASSERT_TRUE(facts);
    InsertOptions options;
    options.bios_check = c.bios_check;
    int made = 0;
    FitAndInsertRequest request{64, 48, 0};
    core::Result<FittedLogo> fitted = FitAndInsert(
        c.image, *facts, request, options, [&](uint32_t w, uint32_t h, int) -> core::Result<Bytes> {
          ++made;
          return testing::PlainBitmap(w, h).Bytes();
        });
    core::Result<InsertedLogo> as_it_is =
        InsertAsItIs(c.image, *facts, testing::PlainBitmap(64, 48).Bytes(), options);
    if (c.refused != ErrorCode::kNone) {
      ASSERT_FALSE(fitted);
      EXPECT_EQ(fitted.error().code, c.refused);
      EXPECT_EQ(made, 0);
      ASSERT_FALSE(as_it_is);
      EXPECT_EQ(as_it_is.error().code, c.refused);
      continue;
    }
    ASSERT_TRUE(fitted) << core::ErrorName(fitted.error().code);
    ASSERT_TRUE(as_it_is) << core::ErrorName(as_it_is.error().code);
    // The same bitmap gives the same image whichever way it went in.
    EXPECT_EQ(fitted->image, as_it_is->image);
    EXPECT_EQ(fitted->fit.member_length, as_it_is->member_length);
  }
}

}  // namespace
}  // namespace bioslogo::engine
