// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/fit_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace bioslogo::engine {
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

namespace {

// One search: the candidates measured so far and the open range of longer sides between the
// largest that fits and the smallest that does not.
class FitSearch {
 public:
  FitSearch(const FitRequest& request, const MakeBitmap& make_bitmap,
            const MemberLength& member_length, const FitProgress& progress)
      : request_(request),
        make_bitmap_(make_bitmap),
        member_length_(member_length),
        progress_(progress),
        top_(std::max(request.width, request.height)),
        bottom_(std::clamp<uint32_t>(request.min_longer_side, 1, std::max(top_, 1u))),
        miss_side_(top_ + 1) {}

  core::Result<FitResult> Run() {
    if (top_ == 0) return core::MakeError(core::ErrorCode::kPictureUnreadable);
    const uint32_t first =
        request_.first_side != 0 ? std::clamp(request_.first_side, bottom_, top_) : top_;
    if (core::Status s = TrySide(first); !s) return s.error();
    int slow_steps = 0;  // guesses in a row that did not halve the open range
    for (;;) {
      const uint32_t low = Low();
      const uint32_t high = miss_side_ - 1;
      if (low > high) break;  // a fit and a miss side by side, or a miss at the bottom
      const uint32_t open = high - low + 1;
      const bool halving = slow_steps >= 2;
      const uint32_t side = halving ? Halved(low, high) : GuessedSide(low, high);
      if (core::Status s = TrySide(side); !s) return s.error();
      const uint32_t left = miss_side_ > Low() ? miss_side_ - Low() : 0;
      slow_steps =
          halving || static_cast<double>(left) <= kCloseInFactor * open ? 0 : slow_steps + 1;
    }
    if (!best_) {
      // Not even the smallest size fits the room of the image: the miss is the image's.
      return core::About(core::Subject::kImage, core::MakeError(core::ErrorCode::kLogoDoesNotFit,
                                                                request_.room, smallest_length_));
    }
    best_->packs = packs_;
    return std::move(*best_);
  }

 private:
  uint32_t Low() const { return fit_side_ ? *fit_side_ + 1 : bottom_; }

  // The middle of the open range by area: the geometric mean of its ends (a member's length
  // grows with the pixels, the square of the side).
  static uint32_t Halved(uint32_t low, uint32_t high) {
    const double middle = std::sqrt(static_cast<double>(low) * static_cast<double>(high));
    return std::clamp(static_cast<uint32_t>(middle), low, high);
  }

  core::Status TrySide(uint32_t side) {
    const FitSize size = SizeWithLongerSide(request_.width, request_.height, side);
    core::Result<std::vector<uint8_t>> bitmap = make_bitmap_(size.width, size.height);
    if (!bitmap) return bitmap.error();
    core::Result<uint64_t> length = member_length_(*bitmap);
    if (!length) return length.error();
    ++packs_;
    const bool fits = *length < request_.room;
    measured_[side] = {PixelsOf(size), *length};
    if (progress_) progress_({packs_, size.width, size.height, *length, request_.room, fits});
    if (fits) {
      fit_side_ = side;
      best_ = FitResult{std::move(bitmap.value()), size.width, size.height, *length, packs_};
    } else {
      miss_side_ = side;
      smallest_length_ = *length;
    }
    return {};
  }

  // While nothing fits, the guess aims a little below the room to land a fit; then at it.
  uint32_t GuessedSide(uint32_t low, uint32_t high) {
    const double aim = fit_side_ ? static_cast<double>(request_.room) - 1
                                 : kAimBelowRoom * static_cast<double>(request_.room);
    return static_cast<uint32_t>(
        std::clamp(std::floor(Guess(aim)), static_cast<double>(low), static_cast<double>(high)));
  }

  // The longer side whose candidate should come out at `aim` bytes: above a fit, in
  // proportion to the largest fit (its bytes per pixel; the line through it and a miss far
  // above, the full size tried first, guesses far too high for a photo); while nothing fits,
  // along the line through the two smallest misses, or in proportion to the one.
  double Guess(double aim) {
    std::optional<Measured> a, b;
    if (fit_side_) {
      a = measured_[*fit_side_];
    } else if (miss_side_ <= top_) {
      b = measured_[miss_side_];
    }
    if (!a && b) {
      auto next = measured_.upper_bound(miss_side_);
      if (next != measured_.end()) a = next->second;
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
        static_cast<double>(PixelsOf(SizeWithLongerSide(request_.width, request_.height, top_)));
    return top_ * std::sqrt(std::max(pixels, 0.0) / full);
  }

  const FitRequest& request_;
  const MakeBitmap& make_bitmap_;
  const MemberLength& member_length_;
  const FitProgress& progress_;
  const uint32_t top_;
  const uint32_t bottom_;
  std::optional<FitResult> best_;     // the largest candidate that fits
  std::optional<uint32_t> fit_side_;  // its longer side
  uint32_t miss_side_;                // the smallest longer side that does not fit
  std::map<uint32_t, Measured> measured_;
  uint64_t smallest_length_ = 0;
  int packs_ = 0;
};

}  // namespace

core::Result<FitResult> FindLargestFit(const FitRequest& request, const MakeBitmap& make_bitmap,
                                       const MemberLength& member_length,
                                       const FitProgress& progress) {
  return FitSearch(request, make_bitmap, member_length, progress).Run();
}

namespace {

uint64_t PixelsOf(const FitResult& r) {
  return uint64_t{r.width} * r.height;
}

// The result with the most pixels; among those within a tenth of it, the one with the most
// colours.
FitResult& Kept(std::vector<FitResult>& found) {
  uint64_t most = 0;
  for (const FitResult& r : found) most = std::max(most, PixelsOf(r));
  FitResult* kept = nullptr;
  for (FitResult& r : found) {
    if (PixelsOf(r) * 10 < most * 9) continue;
    if (kept == nullptr || r.colours > kept->colours) kept = &r;
  }
  return *kept;
}

}  // namespace

core::Result<FitResult> FindLargestFitInColours(const ColourFitRequest& request,
                                                const MakeBitmapInColours& make_bitmap,
                                                const MemberLength& member_length,
                                                const FitProgress& progress) {
  std::vector<int> counts;
  if (request.colours != 0) {
    counts.push_back(request.colours);
  } else {
    counts.push_back(256);
    counts.insert(counts.end(), kColourSchedule.begin(), kColourSchedule.end());
  }
  const uint64_t box = uint64_t{request.size.width} * request.size.height;
  const uint32_t top = std::max(request.size.width, request.size.height);
  std::vector<FitResult> found;
  int packs = 0;
  core::Error last_miss = core::About(
      core::Subject::kImage, core::MakeError(core::ErrorCode::kLogoDoesNotFit, request.size.room));
  FitRequest size = request.size;
  for (const int colours : counts) {
    auto make = [&](uint32_t w, uint32_t h) { return make_bitmap(w, h, colours); };
    const int before = packs;
    auto told = [&](const FitStep& step) {
      packs = before + step.pack;
      if (!progress) return;
      FitStep seen = step;
      seen.pack = packs;
      seen.colours = colours;
      progress(seen);
    };
    core::Result<FitResult> fit = FindLargestFit(size, make, member_length, told);
    if (!fit) {
      if (fit.error().code != core::ErrorCode::kLogoDoesNotFit) return fit.error();
      last_miss = fit.error();
      last_miss.offset = static_cast<uint64_t>(colours);
      // Not even the smallest size fit: fewer colours start there.
      size.first_side = size.min_longer_side;
      continue;
    }
    fit->colours = colours;
    const bool whole = std::max(fit->width, fit->height) >= top;
    // 256 colours at a quarter of the box or more are kept as they are.
    const bool kept_as_is = colours == 256 && request.colours == 0 && PixelsOf(*fit) * 4 >= box;
    // The next count starts where this one ended: fewer colours fit at least as large.
    size.first_side = std::max(fit->width, fit->height);
    found.push_back(std::move(*fit));
    // At the whole box, fewer colours could give no more pixels.
    if (kept_as_is || whole) break;
  }
  if (found.empty()) return last_miss;
  FitResult kept = std::move(Kept(found));
  kept.packs = packs;
  return kept;
}

}  // namespace bioslogo::engine
