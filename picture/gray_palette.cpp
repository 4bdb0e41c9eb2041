#include "picture/gray_palette.h"

#include <array>

#include "picture/message_colours.h"

namespace bioslogo {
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

// The message colours in the order they are placed: gray, black, white; 8-bit components.
constexpr std::array<uint8_t, 3> kMessageColourValues = {42 * 4, 0, 63 * 4};
enum MessageColourRow { kGrayRow = 0, kBlackRow = 1, kWhiteRow = 2 };

void SetEntry(uint8_t* entry, uint8_t value) {
  entry[kBlue] = value;
  entry[kGreen] = value;
  entry[kRed] = value;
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

void GrayPalette(uint8_t* table, size_t entries) {
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* q = table + kEntryBytes * i;
    // At most 76 + 150 + 28 = 254.
    SetEntry(q, static_cast<uint8_t>(GrayLevel(q[kRed], q[kGreen], q[kBlue])));
  }
}

bool ReserveMessageColours(std::vector<uint8_t>& bitmap, const BitmapLayout& layout) {
  PadToPicture(bitmap, layout);
  uint8_t* table = bitmap.data() + kBitmapHeadersBytes;
  const uint32_t entries = layout.colours;
  auto entry = [&](uint32_t i) { return table + kEntryBytes * i; };

  MessageColours found = FindMessageColours(table, entries);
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
  // Pixel values reach 255 at most; entries beyond that have no pixels.
  const uint32_t pixel_entries = entries < 256 ? entries : 256;
  // Every pixel, top line first, each line from left to right.
  auto for_each_pixel = [&](auto&& visit) {
    for (uint32_t r = layout.height; r-- > 0;) {
      uint8_t* row = bitmap.data() + PixelOffset(layout, r, 0);
      for (uint32_t x = 0; x < layout.width; ++x) visit(row[x]);
    }
  };

  std::array<uint32_t, 256> brightness{};
  std::array<bool, 256> listed{};
  std::vector<uint8_t> merge;
  for (uint32_t threshold = 3; threshold <= 63; ++threshold) {
    for (uint32_t c = 0; c < pixel_entries; ++c) {
      const uint8_t* q = entry(c);
      brightness[c] = Brightness(q[kRed], q[kGreen], q[kBlue]);
    }
    merge.clear();
    listed.fill(false);
    for_each_pixel([&](uint8_t c) {
      if (c >= pixel_entries) return;  // no entry to mark or merge
      if (!is_found(c) && !listed[c] && brightness[c] <= threshold) {
        merge.push_back(c);
        listed[c] = true;
        entry(merge.front())[kMark] = kInUse;
      } else {
        entry(c)[kMark] = kInUse;
      }
    });
    if (!merge.empty()) {
      const uint8_t target = merge.front();
      for_each_pixel([&](uint8_t& c) {
        if (c < pixel_entries && listed[c]) c = target;
      });
      for (size_t k = 1; k < merge.size(); ++k) {
        uint8_t* q = entry(merge[k]);
        SetEntry(q, 0);
        q[kMark] = kFree;
      }
    }
    size_t placed = 0;
    for (uint32_t i = 0; i < entries && placed < missing.size(); ++i) {
      uint8_t* q = entry(i);
      if (q[kMark] == kFree) {
        SetEntry(q, kMessageColourValues[static_cast<size_t>(missing[placed])]);
        ++placed;
      }
    }
    if (placed == missing.size()) return true;
  }
  return false;
}

}  // namespace bioslogo
