// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/quantise.h"

#include <libimagequant.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "convert/bitmap_writer.h"
#include "core/format.h"

namespace bioslogo::convert {
namespace {

using core::ErrorCode;
using core::MakeError;
using Colour = std::array<uint8_t, 3>;

// libimagequant's speed, 1 (slowest, best) to 10. At 4 a 640 x 480 logo takes about 0.15 s
// (quantising and dithering); 1 lowers the blurred error of a photo by some 5 % for twice
// the time.
constexpr int kQuantiserSpeed = 4;
#if !defined(__EMSCRIPTEN__)
// libimagequant's OpenMP threads: more than a few only wait for each other on a picture of
// this size (and spin while they wait).
constexpr int kQuantiserThreads = 4;
#endif

// Bounds the threads of libimagequant's OpenMP runtime, when it has one: the runtime comes
// with the library, so its setter is looked up rather than linked. The page's engine
// (WebAssembly) builds the library without OpenMP and has one thread.
void BoundQuantiserThreads() {
#if !defined(__EMSCRIPTEN__)
  using SetThreads = void (*)(int);
  static const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (set == nullptr) return;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  set(static_cast<int>(std::clamp<long>(processors, 1, kQuantiserThreads)));
#endif
}

struct LiqFree {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <class T>
using LiqPtr = std::unique_ptr<T, LiqFree>;

core::Error LiqError(liq_error e) {
  return MakeError(e == LIQ_OUT_OF_MEMORY ? ErrorCode::kOutOfMemory
                                          : ErrorCode::kPictureUnreadable);
}

uint8_t OverBlack(uint8_t value, uint8_t alpha) {
  return static_cast<uint8_t>((value * alpha + 127) / 255);
}

// The gray of a colour with the weights 0.3, 0.59 and 0.11 that the insertion's own gray
// step uses, rounded.
uint8_t GrayOf(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((30 * r + 59 * g + 11 * b + 50) / 100);
}

// The picture opaque (over black) and, for a gray picture, gray.
std::vector<uint8_t> Prepared(const RgbaPicture& picture, bool gray) {
  std::vector<uint8_t> rgba(picture.rgba);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    uint8_t* p = &rgba[i];
    if (p[3] != 255) {
      for (int c = 0; c < 3; ++c) p[c] = OverBlack(p[c], p[3]);
      p[3] = 255;
    }
    if (gray) p[0] = p[1] = p[2] = GrayOf(p[0], p[1], p[2]);
  }
  return rgba;
}

// A gray picture in 256 colours needs no choice: the table holds every level.
IndexedPicture AllGrayLevels(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  IndexedPicture out;
  out.width = width;
  out.height = height;
  out.palette.resize(3 * 256);
  for (size_t i = 0; i < 256; ++i) {
    out.palette[3 * i] = out.palette[3 * i + 1] = out.palette[3 * i + 2] = static_cast<uint8_t>(i);
  }
  out.indices.resize(size_t{width} * height);
  for (size_t i = 0; i < out.indices.size(); ++i) out.indices[i] = rgba[4 * i];
  return out;
}

// A table chosen for a picture: the settings it was chosen with (a later picture of the
// same run is made an image of libimagequant's with them) and the chosen colours.
struct ChosenTable {
  LiqPtr<liq_attr> attr;
  LiqPtr<liq_result> result;
};

// Chooses the table for the picture `image` (made with `table.attr`), its fixed colours
// first put in.
core::Status ChooseTable(ChosenTable& table, liq_image* image, const QuantiseOptions& options,
                         std::span<const Colour> fixed) {
  for (const Colour& c : fixed) {
    if (liq_error e = liq_image_add_fixed_color(image, liq_color{c[0], c[1], c[2], 255});
        e != LIQ_OK) {
      return LiqError(e);
    }
  }
  liq_result* raw = nullptr;
  if (liq_error e = liq_image_quantize(image, table.attr.get(), &raw); e != LIQ_OK) {
    return LiqError(e);
  }
  table.result.reset(raw);
  if (liq_error e = liq_set_dithering_level(table.result.get(), options.dither ? 1.0f : 0.0f);
      e != LIQ_OK) {
    return LiqError(e);
  }
  return {};
}

core::Result<ChosenTable> TableSettings(int colours) {
  BoundQuantiserThreads();
  ChosenTable table;
  table.attr.reset(liq_attr_create());
  if (!table.attr) return MakeError(ErrorCode::kOutOfMemory);
  if (liq_error e = liq_set_max_colors(table.attr.get(), colours); e != LIQ_OK) {
    return LiqError(e);
  }
  if (liq_error e = liq_set_speed(table.attr.get(), kQuantiserSpeed); e != LIQ_OK) {
    return LiqError(e);
  }
  return table;
}

LiqPtr<liq_image> ImageOf(const ChosenTable& table, std::vector<uint8_t>& rgba, uint32_t width,
                          uint32_t height) {
  return LiqPtr<liq_image>(liq_image_create_rgba(
      table.attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
}

// The pixels of `image` as entries of the chosen table, with that table.
core::Result<IndexedPicture> IntoTable(const ChosenTable& table, liq_image* image, uint32_t width,
                                       uint32_t height, const QuantiseOptions& options) {
  IndexedPicture out;
  out.width = width;
  out.height = height;
  out.indices.resize(size_t{width} * height);
  if (liq_error e = liq_write_remapped_image(table.result.get(), image, out.indices.data(),
                                             out.indices.size());
      e != LIQ_OK) {
    return LiqError(e);
  }
  const liq_palette* palette = liq_get_palette(table.result.get());
  if (palette == nullptr || palette->count == 0 || palette->count > 256) {
    return MakeError(ErrorCode::kPictureUnreadable);
  }
  out.palette.resize(3 * size_t{palette->count});
  for (size_t i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    if (options.gray) {
      // The levels of a gray picture average to gray; rounding may leave a step between the
      // components, which is taken out.
      const uint8_t v = static_cast<uint8_t>((c.r + c.g + c.b + 1) / 3);
      out.palette[3 * i] = out.palette[3 * i + 1] = out.palette[3 * i + 2] = v;
    } else {
      out.palette[3 * i] = c.r;
      out.palette[3 * i + 1] = c.g;
      out.palette[3 * i + 2] = c.b;
    }
  }
  return out;
}

Colour EntryAt(const IndexedPicture& p, size_t i) {
  return {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
}

size_t Entries(const IndexedPicture& p) {
  return p.palette.size() / 3;
}

// Puts each fixed colour into the table exactly: the entry that holds it, else a new entry
// while there is room, else the nearest entry takes it. Then the fixed colours move to the
// first entries in their order, and the pixels follow their entries.
void PlaceFixedColoursFirst(IndexedPicture& p, std::span<const Colour> fixed, size_t colours) {
  std::vector<size_t> at;
  for (const Colour& c : fixed) {
    std::optional<size_t> found;
    for (size_t i = 0; i < Entries(p) && !found; ++i) {
      if (EntryAt(p, i) == c && std::find(at.begin(), at.end(), i) == at.end()) found = i;
    }
    if (!found && Entries(p) < colours) {
      found = Entries(p);
      p.palette.insert(p.palette.end(), c.begin(), c.end());
    }
    if (!found) {
      uint32_t best_distance = UINT32_MAX;
      for (size_t i = 0; i < Entries(p); ++i) {
        if (std::find(at.begin(), at.end(), i) != at.end()) continue;
        const Colour e = EntryAt(p, i);
        uint32_t d = 0;
        for (int k = 0; k < 3; ++k) {
          const int step = e[static_cast<size_t>(k)] - c[static_cast<size_t>(k)];
          d += static_cast<uint32_t>(step * step);
        }
        if (d < best_distance) {
          best_distance = d;
          found = i;
        }
      }
      std::copy(c.begin(), c.end(), p.palette.begin() + static_cast<std::ptrdiff_t>(3 * *found));
    }
    at.push_back(*found);
  }
  std::vector<size_t> order(at);
  for (size_t i = 0; i < Entries(p); ++i) {
    if (std::find(at.begin(), at.end(), i) == at.end()) order.push_back(i);
  }
  std::vector<uint8_t> palette(p.palette.size());
  std::array<uint8_t, 256> moved_to{};
  for (size_t n = 0; n < order.size(); ++n) {
    std::copy_n(p.palette.begin() + static_cast<std::ptrdiff_t>(3 * order[n]), 3,
                palette.begin() + static_cast<std::ptrdiff_t>(3 * n));
    moved_to[order[n]] = static_cast<uint8_t>(n);
  }
  p.palette = std::move(palette);
  for (uint8_t& index : p.indices) index = moved_to[index];
}

// The picture's problems that no quantising mends.
std::optional<core::Error> Unquantisable(const RgbaPicture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t{picture.width} * picture.height * 4) {
    return MakeError(ErrorCode::kPictureUnreadable);
  }
  if (picture.width > core::kMaxBitmapWidth) {
    return MakeError(ErrorCode::kBitmapTooWide, picture.width);
  }
  if (picture.height > core::kMaxBitmapHeight) {
    return MakeError(ErrorCode::kBitmapTooHigh, picture.height);
  }
  return std::nullopt;
}

int ColoursOf(const QuantiseOptions& options) {
  const int colours = std::clamp(options.colours, kMinColours, kMaxColours);
  return options.message_colours ? std::max(colours, kMinColoursWithMessages) : colours;
}

// Black is always entry 0: the screen around the logo is filled with it.
std::span<const Colour> FixedColours(const QuantiseOptions& options) {
  static constexpr Colour kFixed[] = {kMessageBlack, kMessageWhite, kMessageGray};
  return {kFixed, options.message_colours ? size_t{3} : size_t{1}};
}

bool AllGray(const QuantiseOptions& options) {
  return options.gray && ColoursOf(options) == kMaxColours;
}

// The pixels of a picture and its table as the bitmap file: the fixed colours first.
core::Result<std::vector<uint8_t>> Finished(IndexedPicture& indexed,
                                            const QuantiseOptions& options) {
  PlaceFixedColoursFirst(indexed, FixedColours(options), static_cast<size_t>(ColoursOf(options)));
  return WriteBitmap8(indexed);
}

// The picture in `table`, choosing the table first when it has none.
core::Result<std::vector<uint8_t>> BitmapInTable(const RgbaPicture& picture,
                                                 const QuantiseOptions& options,
                                                 ChosenTable& table) {
  if (std::optional<core::Error> e = Unquantisable(picture)) return *e;
  try {
    std::vector<uint8_t> rgba = Prepared(picture, options.gray);
    IndexedPicture indexed;
    if (AllGray(options)) {
      indexed = AllGrayLevels(rgba, picture.width, picture.height);
    } else {
      if (!table.attr) {
        core::Result<ChosenTable> settings = TableSettings(ColoursOf(options));
        if (!settings) return settings.error();
        table = std::move(settings.value());
      }
      LiqPtr<liq_image> image = ImageOf(table, rgba, picture.width, picture.height);
      if (!image) return MakeError(ErrorCode::kOutOfMemory);
      if (!table.result) {
        if (core::Status s = ChooseTable(table, image.get(), options, FixedColours(options)); !s) {
          return s.error();
        }
      }
      core::Result<IndexedPicture> q =
          IntoTable(table, image.get(), picture.width, picture.height, options);
      if (!q) return q.error();
      indexed = std::move(q.value());
    }
    return Finished(indexed, options);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::kOutOfMemory);
  }
}

}  // namespace

core::Result<std::vector<uint8_t>> QuantiseToBitmap(const RgbaPicture& picture,
                                                    const QuantiseOptions& options) {
  ChosenTable table;
  return BitmapInTable(picture, options, table);
}

struct TableKeepingQuantiser::Table : ChosenTable {};

TableKeepingQuantiser::TableKeepingQuantiser(const QuantiseOptions& options)
    : options_(options), table_(std::make_unique<Table>()) {}

TableKeepingQuantiser::~TableKeepingQuantiser() = default;

core::Result<std::vector<uint8_t>> TableKeepingQuantiser::Bitmap(const RgbaPicture& picture) {
  return BitmapInTable(picture, options_, *table_);
}

}  // namespace bioslogo::convert
