// SPDX-License-Identifier: GPL-3.0-or-later
// The fit search with measured members standing in for the insertion: it finds the largest
// size that fits, packs few candidates, and says how much room was lacking.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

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

// The member of a w x h candidate in c colours: a fixed part plus, per pixel, the bytes that
// the case gives each colour count.
struct ColourFake {
  std::map<int, double> bytes_per_pixel;
  uint64_t overhead = 200;
  std::vector<int> tried;  // each colour count asked for, once

  uint64_t LengthOf(uint32_t w, uint32_t h, int c) const {
    return overhead + static_cast<uint64_t>(bytes_per_pixel.at(c) * w * h);
  }
  core::Result<std::vector<uint8_t>> Make(uint32_t w, uint32_t h, int c) {
    if (tried.empty() || tried.back() != c) tried.push_back(c);
    const uint64_t length = LengthOf(w, h, c);
    std::vector<uint8_t> b(12);
    for (int i = 0; i < 4; ++i) {
      b[static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * i));
      b[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(length >> (8 * i));
    }
    return b;
  }
  static core::Result<uint64_t> Length(const std::vector<uint8_t>& b) {
    uint64_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint64_t{b[static_cast<size_t>(4 + i)]} << (8 * i);
    return length;
  }
};

// The rule of the fit by size and colours: 256 colours when they fit at a quarter of the box
// or more; otherwise the count of the schedule with the most pixels, among those within a
// tenth of it the one with the most colours; with a count given, that count alone.
TEST(FitSearchTest, SizeAndColoursTogether) {
  const std::map<int, double> photo = {{256, 0.8}, {128, 0.7}, {64, 0.6},
                                       {32, 0.5},  {16, 0.4},  {8, 0.3}};
  const std::map<int, double> flat = {{256, 0.66}, {128, 0.64}, {64, 0.62}, {32, 0.60}, {16, 0.58}};
  const std::map<int, double> costly_256 = {{256, 4.0}, {128, 0.1}, {64, 0.1}};
  struct Case {
    const char* what;
    std::map<int, double> bytes_per_pixel;
    uint64_t overhead;
    uint64_t room;
    int colours;  // given, or 0
    int kept;     // 0: nothing fits
    std::vector<int> tried;
  };
  const Case cases[] = {
      {"256 at a quarter of the box or more", photo, 200, 30000, 0, 256, {256}},
      {"256 below a quarter: the most pixels, 16",
       photo,
       200,
       20000,
       0,
       16,
       {256, 128, 64, 32, 16}},
      {"within a tenth of the most pixels: the most colours",
       flat,
       200,
       15000,
       0,
       128,
       {256, 128, 64, 32, 16}},
      {"256 not at all: fewer colours", photo, 1200, 3000, 0, 16, {256, 128, 64, 32, 16}},
      {"the whole box at 128: no fewer colours tried", costly_256, 200, 30000, 0, 128, {256, 128}},
      {"a count given: that count alone, below 16 too", photo, 1200, 3000, 8, 8, {8}},
      {"nothing fits", photo, 1200, 1000, 0, 0, {256, 128, 64, 32, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColourFake fake;
    fake.bytes_per_pixel = c.bytes_per_pixel;
    fake.overhead = c.overhead;
    engine::ColourFitRequest request;
    request.size = {400, 300, c.room};
    request.colours = c.colours;
    int steps = 0;
    core::Result<FitResult> r = engine::FindLargestFitInColours(
        request, [&](uint32_t w, uint32_t h, int n) { return fake.Make(w, h, n); },
        ColourFake::Length, [&](const FitStep& step) { EXPECT_EQ(step.pack, ++steps); });
    EXPECT_EQ(fake.tried, c.tried);
    if (c.kept == 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, ErrorCode::kLogoDoesNotFit);
      EXPECT_EQ(r.error().value, c.room);
      // What the last try, the smallest size in the fewest colours, needed.
      EXPECT_EQ(r.error().offset, 16u);
      EXPECT_EQ(r.error().size, fake.LengthOf(64, 48, 16));
      continue;
    }
    ASSERT_TRUE(r) << core::ErrorName(r.error().code);
    EXPECT_EQ(r->colours, c.kept);
    EXPECT_EQ(r->packs, steps);
    // The largest size of the kept count whose member fits.
    uint32_t best = 0;
    for (uint32_t side = 1; side <= 400; ++side) {
      const engine::FitSize size = SizeWithLongerSide(400, 300, side);
      if (fake.LengthOf(size.width, size.height, c.kept) < c.room) best = side;
    }
    EXPECT_EQ(r->width, best);
    EXPECT_EQ(r->member_length, fake.LengthOf(r->width, r->height, c.kept));
  }
}

}  // namespace
}  // namespace bioslogo::testing
