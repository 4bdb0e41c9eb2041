// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/gray_palette.h"

#include <array>

#include "core/format.h"
#include "picture/message_colours.h"

namespace bioslogo::picture {
namespace {

// v x numerator / denominator, truncated, for a weight whose double lies just below the
// decimal fraction: a whole-numbered product above 0 loses one.
uint32_t TermBelow(uint32_t v, uint32_t numerator, uint32_t denominator) {
  uint32_t product = v * numerator;
  uint32_t q = product / denominator;
  return (product % denominator == 0 && q > 0) ? q - 1 : q;
}

// The same for a weight whose double lies just above the decimal fraction.
uint32_t TermAbove(uint32_t v, uint32_t numerator, uint32_t denominator) {
  return v * numerator / denominator;
}

constexpr size_t kEntryBytes = 4;
constexpr size_t kBlue = 0, kGreen = 1, kRed = 2, kMark = 3;
constexpr uint8_t kInUse = 1, kFree = 0;
// Pixel values reach 255 at most.
constexpr uint32_t kPixelValues = 256;

// The message colours in the order they are placed: gray, black, white; 8-bit components.
constexpr std::array<uint8_t, 3> kMessageColourValues = {42 * 4, 0, 63 * 4};
enum MessageColourRow { kGrayRow = 0, kBlackRow = 1, kWhiteRow = 2 };

void SetEntry(uint8_t* entry, uint8_t value) {
  entry[kBlue] = value;
  entry[kGreen] = value;
  entry[kRed] = value;
}

// The values below `pixel_entries` that the picture holds, in the order in which they are
// first met: the top line first, each line from left to right.
std::vector<uint8_t> ValuesInOrderMet(const std::vector<uint8_t>& bitmap,
                                      const BitmapLayout& layout, uint32_t pixel_entries) {
  std::vector<uint8_t> order;
  order.reserve(pixel_entries);
  // Values beyond the table count as met already; locals keep the loop free of reloads.
  std::array<uint8_t, kPixelValues> met{};
  for (uint32_t c = pixel_entries; c < kPixelValues; ++c) met[c] = 1;
  const uint32_t width = layout.width;
  const uint8_t* data = bitmap.data();
  for (uint32_t r = layout.height; r-- > 0 && order.size() < pixel_entries;) {
    const uint8_t* row = data + PixelOffset(layout, r, 0);
    uint32_t x = 0;
    while (x < width) {
      const uint8_t c = row[x];
      if (met[c] == 0) {
        met[c] = 1;
        order.push_back(c);
      }
      // A run of the same value needs no second look.
      do {
        ++x;
      } while (x < width && row[x] == c);
    }
  }
  return order;
}

// Gives every pixel of the picture the value `becomes` maps it to.
void MapPixels(std::vector<uint8_t>& bitmap, const BitmapLayout& layout,
               const std::array<uint8_t, kPixelValues>& becomes) {
  const std::array<uint8_t, kPixelValues> map = becomes;
  const uint32_t width = layout.width;
  uint8_t* data = bitmap.data();
  for (uint32_t r = 0; r < layout.height; ++r) {
    uint8_t* row = data + PixelOffset(layout, r, 0);
    for (uint32_t x = 0; x < width; ++x) row[x] = map[row[x]];
  }
}

}  // namespace

uint32_t RedTerm(uint32_t v) {
  return TermBelow(v, 3, 10);
}
uint32_t GreenTerm(uint32_t v) {
  return TermBelow(v, 59, 100);
}
uint32_t BlueTerm(uint32_t v) {
  return TermAbove(v, 11, 100);
}
uint32_t RedQuarterTerm(uint32_t v) {
  return TermBelow(v, 3, 40);
}
uint32_t GreenQuarterTerm(uint32_t v) {
  return TermBelow(v, 59, 400);
}
uint32_t BlueQuarterTerm(uint32_t v) {
  return TermAbove(v, 11, 400);
}

uint32_t GrayLevel(uint8_t red, uint8_t green, uint8_t blue) {
  return RedTerm(red) + GreenTerm(green) + BlueTerm(blue);
}

uint32_t Brightness(uint8_t red, uint8_t green, uint8_t blue) {
  return RedQuarterTerm(red) + GreenQuarterTerm(green) + BlueQuarterTerm(blue);
}

void GrayPalette(std::span<uint8_t> rgbquad_table) {
  const size_t entries = rgbquad_table.size() / kEntryBytes;
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* q = rgbquad_table.data() + kEntryBytes * i;
    // At most 76 + 150 + 28 = 254.
    SetEntry(q, static_cast<uint8_t>(GrayLevel(q[kRed], q[kGreen], q[kBlue])));
  }
}

// A pass at threshold T visits the pixels from the top line down: a value that is no
// message colour, is not yet listed and has a brightness of at most T joins the merge list;
// every value met is marked in use; then every listed value takes the first listed one, and
// the entries of the others are made black and free. Which values a pass lists, and in which
// order, depends only on the values the picture holds and the order in which each is first
// met, and a merge leaves that order as it was, less the merged values (the first listed
// value is met before all the others). So the order is found once, and the passes work on
// it; a table of what each original value has become is applied to the pixels at the end.
namespace {

// The state of one reservation: the colour table, the pixel values in the order the picture
// meets them, which of them are still present, and what each pixel value becomes.
struct Reservation {
  uint8_t* table = nullptr;
  uint32_t entries = 0;
  uint32_t pixel_entries = 0;
  MessageColours found;
  std::vector<uint8_t> order;
  std::array<bool, kPixelValues> present{};
  std::array<uint8_t, kPixelValues> becomes{};
  bool merged = false;

  uint8_t* Entry(uint32_t i) const { return table + kEntryBytes * i; }
  bool IsFound(uint32_t c) const {
    const int ci = static_cast<int>(c);
    return ci == found.black || ci == found.white || ci == found.gray;
  }
};

// Marks every present entry in use and lists, in the order met, the present entries that
// are not message colours and are no brighter than `threshold`.
std::vector<uint8_t> DarkEntries(Reservation& r, uint32_t threshold,
                                 std::array<bool, kPixelValues>& listed) {
  std::array<uint32_t, kPixelValues> brightness{};
  for (uint32_t c = 0; c < r.pixel_entries; ++c) {
    const uint8_t* q = r.Entry(c);
    brightness[c] = Brightness(q[kRed], q[kGreen], q[kBlue]);
  }
  std::vector<uint8_t> merge;
  listed.fill(false);
  for (uint8_t c : r.order) {
    if (!r.present[c]) continue;
    if (!r.IsFound(c) && brightness[c] <= threshold) {
      merge.push_back(c);
      listed[c] = true;
    }
    r.Entry(c)[kMark] = kInUse;
  }
  return merge;
}

// Merges the listed entries into the first of them: the others become free.
void MergeEntries(Reservation& r, const std::vector<uint8_t>& merge,
                  const std::array<bool, kPixelValues>& listed) {
  if (merge.empty()) return;
  const uint8_t target = merge.front();
  for (size_t k = 1; k < merge.size(); ++k) {
    r.present[merge[k]] = false;
    uint8_t* q = r.Entry(merge[k]);
    SetEntry(q, 0);
    q[kMark] = kFree;
  }
  for (uint8_t& value : r.becomes) {
    if (listed[value]) value = target;
  }
  r.merged = r.merged || merge.size() > 1;
}

// Puts the missing message colours into free entries; whether every one found a place.
bool PlaceMissing(Reservation& r, const std::vector<int>& missing) {
  size_t placed = 0;
  for (uint32_t i = 0; i < r.entries && placed < missing.size(); ++i) {
    uint8_t* q = r.Entry(i);
    if (q[kMark] == kFree) {
      SetEntry(q, kMessageColourValues[static_cast<size_t>(missing[placed])]);
      ++placed;
    }
  }
  return placed == missing.size();
}

}  // namespace

bool ReserveMessageColours(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  PadToPicture(bitmap, layout);
  Reservation r;
  r.entries = layout.colours;
  r.table = bitmap.data() + core::kColourTableAt;
  r.found = FindMessageColours(std::span<const uint8_t>(r.table, kEntryBytes * size_t{r.entries}));
  std::vector<int> missing;
  if (r.found.gray == kNoColour) missing.push_back(kGrayRow);
  if (r.found.black == kNoColour) missing.push_back(kBlackRow);
  if (r.found.white == kNoColour) missing.push_back(kWhiteRow);
  for (int i : {r.found.black, r.found.white, r.found.gray}) {
    if (i != kNoColour) r.Entry(static_cast<uint32_t>(i))[kMark] = kInUse;
  }
  if (missing.empty()) return true;

  // Entries beyond the pixel values have no pixels.
  r.pixel_entries = r.entries < kPixelValues ? r.entries : kPixelValues;
  r.order = ValuesInOrderMet(bitmap, layout, r.pixel_entries);
  for (uint8_t c : r.order) r.present[c] = true;
  for (uint32_t c = 0; c < kPixelValues; ++c) r.becomes[c] = static_cast<uint8_t>(c);

  bool all_placed = false;
  std::array<bool, kPixelValues> listed{};
  for (uint32_t threshold = 3; threshold <= 63 && !all_placed; ++threshold) {
    const std::vector<uint8_t> merge = DarkEntries(r, threshold, listed);
    MergeEntries(r, merge, listed);
    all_placed = PlaceMissing(r, missing);
  }
  if (r.merged) MapPixels(bitmap, layout, r.becomes);
  return all_placed;
}

}  // namespace bioslogo::picture
