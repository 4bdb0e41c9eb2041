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
bool ReserveMessageColours(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  PadToPicture(bitmap, layout);
  const uint32_t entries = layout.colours;
  uint8_t* table = bitmap.data() + core::kColourTableAt;
  auto entry = [&](uint32_t i) { return table + kEntryBytes * i; };

  MessageColours found =
      FindMessageColours(std::span<const uint8_t>(table, kEntryBytes * size_t{entries}));
  std::vector<int> missing;
  if (found.gray == kNoColour) missing.push_back(kGrayRow);
  if (found.black == kNoColour) missing.push_back(kBlackRow);
  if (found.white == kNoColour) missing.push_back(kWhiteRow);
  for (int i : {found.black, found.white, found.gray}) {
    if (i != kNoColour) entry(static_cast<uint32_t>(i))[kMark] = kInUse;
  }
  if (missing.empty()) return true;

  auto is_found = [&](uint32_t c) {
    int ci = static_cast<int>(c);
    return ci == found.black || ci == found.white || ci == found.gray;
  };
  // Entries beyond the pixel values have no pixels.
  const uint32_t pixel_entries = entries < kPixelValues ? entries : kPixelValues;
  std::vector<uint8_t> order = ValuesInOrderMet(bitmap, layout, pixel_entries);

  std::array<bool, kPixelValues> present{};
  for (uint8_t c : order) present[c] = true;
  std::array<uint8_t, kPixelValues> becomes{};
  for (uint32_t c = 0; c < kPixelValues; ++c) becomes[c] = static_cast<uint8_t>(c);
  bool merged = false;
  auto write_merges = [&] {
    if (merged) MapPixels(bitmap, layout, becomes);
  };

  std::array<uint32_t, kPixelValues> brightness{};
  std::array<bool, kPixelValues> listed{};
  std::vector<uint8_t> merge;
  for (uint32_t threshold = 3; threshold <= 63; ++threshold) {
    for (uint32_t c = 0; c < pixel_entries; ++c) {
      const uint8_t* q = entry(c);
      brightness[c] = Brightness(q[kRed], q[kGreen], q[kBlue]);
    }
    merge.clear();
    listed.fill(false);
    for (uint8_t c : order) {
      if (!present[c]) continue;
      if (!is_found(c) && brightness[c] <= threshold) {
        merge.push_back(c);
        listed[c] = true;
      }
      entry(c)[kMark] = kInUse;
    }
    if (!merge.empty()) {
      const uint8_t target = merge.front();
      for (size_t k = 1; k < merge.size(); ++k) {
        present[merge[k]] = false;
        uint8_t* q = entry(merge[k]);
        SetEntry(q, 0);
        q[kMark] = kFree;
      }
      for (uint8_t& value : becomes) {
        if (listed[value]) value = target;
      }
      merged = merged || merge.size() > 1;
    }
    size_t placed = 0;
    for (uint32_t i = 0; i < entries && placed < missing.size(); ++i) {
      uint8_t* q = entry(i);
      if (q[kMark] == kFree) {
        SetEntry(q, kMessageColourValues[static_cast<size_t>(missing[placed])]);
        ++placed;
      }
    }
    if (placed == missing.size()) {
      write_merges();
      return true;
    }
  }
  write_merges();
  return false;
}

}  // namespace bioslogo::picture
