#include "app/fit_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace bioslogo::app {
namespace {

// A guess aims this much below the room, so that it fits more often than not.
constexpr double kAimBelowRoom = 0.985;
// A guess that does not at least halve the open range is followed by a halving.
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

  // The side whose candidate should come out at the aim, from the measured candidates
  // nearest to the open range: along the line through both, or in proportion to one.
  auto guess = [&]() -> uint32_t {
    const double aim = kAimBelowRoom * static_cast<double>(request.room);
    std::optional<Measured> low, high;
    if (fit_side) low = measured[*fit_side];
    if (miss_side <= top) high = measured[miss_side];
    double pixels = 0;
    if (low && high && high->length > low->length && high->pixels > low->pixels) {
      const double slope = static_cast<double>(high->length - low->length) /
                           static_cast<double>(high->pixels - low->pixels);
      pixels = static_cast<double>(low->pixels) + (aim - static_cast<double>(low->length)) / slope;
    } else {
      const Measured& m = high ? *high : *low;
      pixels = static_cast<double>(m.pixels) * aim /
               static_cast<double>(std::max<uint64_t>(m.length, 1));
    }
    const FitSize full = SizeWithLongerSide(request.width, request.height, top);
    const double side =
        top * std::sqrt(std::max(pixels, 0.0) / static_cast<double>(PixelsOf(full)));
    return static_cast<uint32_t>(std::clamp(side, 0.0, static_cast<double>(top)));
  };

  if (core::Status s = try_side(top); !s) return s.error();
  bool halve = false;
  while (!fit_side || *fit_side + 1 < miss_side) {
    const uint32_t low = fit_side ? *fit_side + 1 : bottom;
    const uint32_t high = miss_side - 1;
    if (low > high) break;  // nothing left between a fit and a miss
    const uint32_t open = high - low + 1;
    uint32_t side = halve ? low + (high - low) / 2 : std::clamp(guess(), low, high);
    if (core::Status s = try_side(side); !s) return s.error();
    // The range left after this candidate; a guess that leaves more than half of it is
    // followed by a halving.
    const uint32_t left_low = fit_side ? *fit_side + 1 : bottom;
    const uint32_t left = miss_side - 1 >= left_low ? miss_side - left_low : 0;
    halve = !halve && static_cast<double>(left) > kCloseInFactor * open;
    if (!fit_side && miss_side == bottom) break;
  }
  if (!best) {
    return core::MakeError(core::ErrorCode::kLogoDoesNotFit, request.room, smallest_length);
  }
  best->packs = packs;
  return std::move(*best);
}

}  // namespace bioslogo::app
