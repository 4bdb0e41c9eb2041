// SPDX-License-Identifier: GPL-3.0-or-later
// The fit search with measured members standing in for the insertion: it finds the largest
// size that fits, packs few candidates, and says how much room was lacking.
#include <gtest/gtest.h>

#include <cmath>

#include "convert/quantise.h"
#include "convert/resize.h"
#include "engine/fit_search.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing {
namespace {

using core::ErrorCode;
using engine::FindLargestFit;
using engine::FitRequest;
using engine::FitResult;
using engine::FitStep;
using engine::SizeWithLongerSide;

// A bitmap whose bytes carry its size, and a member length that grows with the pixels as a
// packed logo does: a fixed part plus a share of each pixel.
struct FakeInsertion {
  double bytes_per_pixel = 0.3;
  uint64_t overhead = 1200;
  int made = 0;
  int measured = 0;

  core::Result<std::vector<uint8_t>> Make(uint32_t w, uint32_t h) {
    ++made;
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 4; ++i) {
      b[static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * i));
      b[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(h >> (8 * i));
    }
    return b;
  }
  uint64_t LengthOf(uint32_t w, uint32_t h) const {
    return overhead + static_cast<uint64_t>(bytes_per_pixel * w * h);
  }
  core::Result<uint64_t> Length(const std::vector<uint8_t>& b) {
    ++measured;
    uint32_t w = 0, h = 0;
    for (int i = 0; i < 4; ++i) {
      w |= uint32_t{b[static_cast<size_t>(i)]} << (8 * i);
      h |= uint32_t{b[static_cast<size_t>(4 + i)]} << (8 * i);
    }
    return LengthOf(w, h);
  }
};

core::Result<FitResult> Search(FakeInsertion& fake, const FitRequest& request,
                               std::vector<FitStep>* steps = nullptr) {
  return FindLargestFit(
      request, [&](uint32_t w, uint32_t h) { return fake.Make(w, h); },
      [&](const std::vector<uint8_t>& b) { return fake.Length(b); },
      [&](const FitStep& s) {
        if (steps != nullptr) steps->push_back(s);
      });
}

TEST(FitSearchTest, SizeWithLongerSideKeepsTheAspect) {
  struct Case {
    uint32_t w, h, longer, want_w, want_h;
  };
  for (const Case& c :
       {Case{640, 480, 320, 320, 240}, Case{640, 480, 641, 641, 481}, Case{480, 640, 100, 75, 100},
        Case{640, 2, 64, 64, 1}, Case{640, 320, 333, 333, 167},
        // The shorter side rounded, not cut: 215.68 is 216, 240.5 is 241, 320.5 is 321.
        Case{1000, 337, 640, 640, 216}, Case{1280, 481, 640, 640, 241},
        Case{641, 960, 480, 321, 480}}) {
    engine::FitSize s = SizeWithLongerSide(c.w, c.h, c.longer);
    EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h << " at " << c.longer;
    EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h << " at " << c.longer;
  }
}

TEST(FitSearchTest, APictureThatFitsIsPackedOnce) {
  FakeInsertion fake;
  std::vector<FitStep> steps;
  core::Result<FitResult> r = Search(fake, {640, 480, 200000}, &steps);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 640u);
  EXPECT_EQ(r->height, 480u);
  EXPECT_EQ(r->packs, 1);
  EXPECT_EQ(r->member_length, fake.LengthOf(640, 480));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].fits);
  EXPECT_EQ(steps[0].room, 200000u);
}

struct RoomCase {
  uint32_t width, height;
  uint64_t room;
  double bytes_per_pixel;
};

class FitSearchRoomTest : public ::testing::TestWithParam<RoomCase> {};

// The result is the largest longer side whose member is shorter than the room, found with
// few packs; every candidate was reported.
TEST_P(FitSearchRoomTest, FindsTheLargestSizeThatFits) {
  const RoomCase& c = GetParam();
  FakeInsertion fake;
  fake.bytes_per_pixel = c.bytes_per_pixel;
  std::vector<FitStep> steps;
  core::Result<FitResult> r = Search(fake, {c.width, c.height, c.room}, &steps);
  ASSERT_TRUE(r) << core::ErrorName(r.error().code);

  uint32_t best = 0;
  for (uint32_t side = 1; side <= std::max(c.width, c.height); ++side) {
    engine::FitSize s = SizeWithLongerSide(c.width, c.height, side);
    if (fake.LengthOf(s.width, s.height) < c.room) best = side;
  }
  const engine::FitSize want = SizeWithLongerSide(c.width, c.height, best);
  EXPECT_EQ(r->width, want.width);
  EXPECT_EQ(r->height, want.height);
  EXPECT_LT(r->member_length, c.room);
  EXPECT_EQ(r->member_length, fake.LengthOf(want.width, want.height));
  EXPECT_LE(r->packs, 7);
  EXPECT_EQ(static_cast<int>(steps.size()), r->packs);
  EXPECT_EQ(fake.measured, r->packs);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].pack, static_cast<int>(i + 1));
    EXPECT_EQ(steps[i].fits, steps[i].member_length < c.room);
  }
  // The bitmap returned is the one made for that size.
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w |= uint32_t{r->bitmap[static_cast<size_t>(i)]} << (8 * i);
  EXPECT_EQ(w, want.width);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FitSearchRoomTest,
    ::testing::Values(RoomCase{640, 480, 84736, 0.3}, RoomCase{640, 480, 84736, 0.9},
                      RoomCase{640, 480, 30000, 0.5}, RoomCase{640, 320, 65536, 1.0},
                      RoomCase{300, 480, 20000, 0.25}, RoomCase{640, 480, 5000, 1.0},
                      RoomCase{640, 480, 84736, 0.2757},
                      // The full size makes a member of exactly the room's 308,400 bytes
                      // (1,200 + 640 x 480): the insertion refuses it, so it is no fit.
                      RoomCase{640, 480, 308400, 1.0}));

TEST(FitSearchTest, NotEvenTheSmallestFits) {
  FakeInsertion fake;
  fake.overhead = 5000;
  core::Result<FitResult> r = Search(fake, {640, 480, 5000});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::kLogoDoesNotFit);
  EXPECT_EQ(r.error().value, 5000u);
  // The smallest candidate has the longer side 64.
  EXPECT_EQ(r.error().size, fake.LengthOf(64, 48));
  EXPECT_LE(fake.measured, 4);

  // A picture smaller than the smallest candidate is tried at its own size only.
  FakeInsertion tiny;
  tiny.overhead = 5000;
  r = Search(tiny, {40, 30, 5000});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size, tiny.LengthOf(40, 30));
  EXPECT_EQ(tiny.measured, 1);
}

TEST(FitSearchTest, ErrorsOfTheCallbacksPassUp) {
  FakeInsertion fake;
  core::Result<FitResult> r = FindLargestFit(
      {640, 480, 1000}, [&](uint32_t w, uint32_t h) { return fake.Make(w, h); },
      [](const std::vector<uint8_t>&) -> core::Result<uint64_t> {
        return core::MakeError(ErrorCode::kLogoNotLast, 0, 0, 0x1234);
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::kLogoNotLast);
  EXPECT_EQ(r.error().offset, 0x1234u);

  r = FindLargestFit(
      {640, 480, 1000},
      [](uint32_t, uint32_t) -> core::Result<std::vector<uint8_t>> {
        return core::MakeError(ErrorCode::kOutOfMemory);
      },
      [&](const std::vector<uint8_t>& b) { return fake.Length(b); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::kOutOfMemory);
}

// Real bitmaps of a real picture, measured by their own length: the search lands on the
// largest size whose bitmap is shorter than the room.
TEST(FitSearchTest, WorksOnRealBitmaps) {
  const convert::RgbaPicture picture = GradientPicture(400, 300);
  auto make = [&](uint32_t w, uint32_t h) -> core::Result<std::vector<uint8_t>> {
    core::Result<convert::RgbaPicture> resized = convert::ResizePicture(picture, {w, h});
    if (!resized) return resized.error();
    return convert::QuantiseToBitmap(*resized, {});
  };
  auto length = [](const std::vector<uint8_t>& b) -> core::Result<uint64_t> { return b.size(); };
  const uint64_t room = 60000;
  core::Result<FitResult> r = FindLargestFit({400, 300, room}, make, length);
  ASSERT_TRUE(r) << core::ErrorName(r.error().code);
  EXPECT_LT(r->bitmap.size(), room);
  EXPECT_EQ(r->height, SizeWithLongerSide(400, 300, r->width).height);
  const engine::FitSize next = SizeWithLongerSide(400, 300, r->width + 1);
  core::Result<std::vector<uint8_t>> larger = make(next.width, next.height);
  ASSERT_TRUE(larger);
  EXPECT_GE(larger->size(), room);
}

}  // namespace
}  // namespace bioslogo::testing
