#include "engine/fit_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace bioslogo::app {
namespace {

// A guess aims this much below the room, so that it fits more often than not.
constexpr double kAimBelowRoom = 0.985;
// After two guesses in a row that do not at least halve the open range, a halving.
constexpr double kCloseInFactor = 0.5;

struct Measured {
  uint64_t pixels = 0;
  uint64_t length = 0;
};

uint64_t PixelsOf(FitSize s) {
  return uint64_t{s.width} * s.height;
}

}  // namespace

FitSize SizeWithLongerSide(uint32_t width, uint32_t height, uint32_t longer) {
  if (width == 0 || height == 0 || longer == 0) return {0, 0};
  const uint64_t w = width, h = height, l = longer;
  if (w >= h) {
    return {longer, static_cast<uint32_t>(std::max<uint64_t>(1, (2 * h * l + w) / (2 * w)))};
  }
  return {static_cast<uint32_t>(std::max<uint64_t>(1, (2 * w * l + h) / (2 * h))), longer};
}

core::Result<FitResult> FindLargestFit(const FitRequest& request, const MakeBitmap& make_bitmap,
                                       const MemberLength& member_length,
                                       const FitProgress& progress) {
  const uint32_t top = std::max(request.width, request.height);
  if (top == 0) return core::MakeError(core::ErrorCode::kPictureUnreadable);
  const uint32_t bottom = std::clamp<uint32_t>(request.min_longer_side, 1, top);

  std::optional<FitResult> best;     // the largest candidate that fits
  std::optional<uint32_t> fit_side;  // its longer side
  uint32_t miss_side = top + 1;      // the smallest longer side that does not fit
  std::map<uint32_t, Measured> measured;
  uint64_t smallest_length = 0;
  int packs = 0;

  auto try_side = [&](uint32_t side) -> core::Status {
    const FitSize size = SizeWithLongerSide(request.width, request.height, side);
    core::Result<std::vector<uint8_t>> bitmap = make_bitmap(size.width, size.height);
    if (!bitmap) return bitmap.error();
    core::Result<uint64_t> length = member_length(*bitmap);
    if (!length) return length.error();
    ++packs;
    const bool fits = *length < request.room;
    measured[side] = {PixelsOf(size), *length};
    if (progress) progress({packs, size.width, size.height, *length, request.room, fits});
    if (fits) {
      fit_side = side;
      best = FitResult{std::move(bitmap.value()), size.width, size.height, *length, packs};
    } else {
      miss_side = side;
      smallest_length = *length;
    }
    return {};
  };

  // The longer side whose candidate should come out at `aim` bytes, along the line through
  // the two measured candidates nearest to the open range (the largest fit and the smallest
  // miss, or the two smallest misses while nothing fits), or in proportion to one of them.
  auto guess = [&](double aim) -> double {
    std::optional<Measured> a, b;
    if (fit_side) a = measured[*fit_side];
    if (miss_side <= top) b = measured[miss_side];
    if (!a && b) {
      auto next = measured.upper_bound(miss_side);
      if (next != measured.end()) a = next->second;
    }
    double pixels;
    if (a && b && a->pixels != b->pixels && a->length != b->length) {
      const double slope = (static_cast<double>(b->length) - static_cast<double>(a->length)) /
                           (static_cast<double>(b->pixels) - static_cast<double>(a->pixels));
      pixels = slope > 0
                   ? static_cast<double>(a->pixels) + (aim - static_cast<double>(a->length)) / slope
                   : 0;
    } else {
      const Measured& m = b ? *b : *a;
      pixels = static_cast<double>(m.pixels) * aim /
               static_cast<double>(std::max<uint64_t>(m.length, 1));
    }
    const double full =
        static_cast<double>(PixelsOf(SizeWithLongerSide(request.width, request.height, top)));
    return top * std::sqrt(std::max(pixels, 0.0) / full);
  };

  if (core::Status s = try_side(top); !s) return s.error();
  int slow_steps = 0;  // guesses in a row that did not halve the open range
  for (;;) {
    const uint32_t low = fit_side ? *fit_side + 1 : bottom;
    const uint32_t high = miss_side - 1;
    if (low > high) break;  // a fit and a miss side by side, or a miss at the bottom
    const uint32_t open = high - low + 1;
    uint32_t side;
    if (slow_steps >= 2) {
      side = low + (high - low) / 2;
    } else {
      // While nothing fits, aim a little below the room to land a fit; then at the room.
      const double aim = fit_side ? static_cast<double>(request.room) - 1
                                  : kAimBelowRoom * static_cast<double>(request.room);
      side = static_cast<uint32_t>(
          std::clamp(std::floor(guess(aim)), static_cast<double>(low), static_cast<double>(high)));
    }
    const bool halving = slow_steps >= 2;
    if (core::Status s = try_side(side); !s) return s.error();
    const uint32_t left_low = fit_side ? *fit_side + 1 : bottom;
    const uint32_t left = miss_side > left_low ? miss_side - left_low : 0;
    slow_steps = halving || static_cast<double>(left) <= kCloseInFactor * open ? 0 : slow_steps + 1;
  }
  if (!best) {
    return core::MakeError(core::ErrorCode::kLogoDoesNotFit, request.room, smallest_length);
  }
  best->packs = packs;
  return std::move(*best);
}

}  // namespace bioslogo::app
