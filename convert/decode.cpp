// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/decode.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "convert/vips_image.h"
#include "convert/vips_runtime.h"
#include "core/byte_order.h"
#include "picture/bitmap_decode.h"

namespace bioslogo::convert {
namespace {

using core::ErrorCode;
using core::MakeError;

// The kinds of picture that are read, each known by its first bytes and read by one
// loader of libvips; a Windows bitmap by the project's own code (picture/bitmap_decode.h).
struct Kind {
  const char* name;
  const char* loader;  // nullptr: the own bitmap code
};
constexpr Kind kJpeg{"jpeg", "VipsForeignLoadJpegBuffer"};
constexpr Kind kPng{"png", "VipsForeignLoadPngBuffer"};
constexpr Kind kGif{"gif", "VipsForeignLoadNsgifBuffer"};
constexpr Kind kWebp{"webp", "VipsForeignLoadWebpBuffer"};
constexpr Kind kTiff{"tiff", "VipsForeignLoadTiffBuffer"};
constexpr Kind kHeif{"heif", "VipsForeignLoadHeifBuffer"};
constexpr Kind kAvif{"avif", "VipsForeignLoadHeifBuffer"};
constexpr Kind kBmp{"bmp", nullptr};

bool StartsWith(std::span<const uint8_t> file, size_t at, std::string_view bytes) {
  if (file.size() < at + bytes.size()) return false;
  return std::memcmp(file.data() + at, bytes.data(), bytes.size()) == 0;
}

// HEIF and AVIF: an ISO box "ftyp" first whose major or a compatible brand is one of theirs.
const Kind* HeifKind(std::span<const uint8_t> file) {
  if (!StartsWith(file, 4, "ftyp") || file.size() < 12) return nullptr;
  const uint32_t box =
      uint32_t{file[0]} << 24 | uint32_t{file[1]} << 16 | uint32_t{file[2]} << 8 | file[3];
  const size_t end = std::min<size_t>({box, file.size(), 256});
  static constexpr std::string_view kHeifBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                                     "heis", "hevm", "hevs", "mif1", "msf1"};
  const Kind* kind = nullptr;
  for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {  // major brand, version, others
    const std::string_view brand(reinterpret_cast<const char*>(file.data() + at), 4);
    if (brand == "avif" || brand == "avis") return &kAvif;
    for (std::string_view b : kHeifBrands) {
      if (brand == b) kind = &kHeif;
    }
  }
  return kind;
}

const Kind* KindOf(std::span<const uint8_t> file) {
  if (StartsWith(file, 0, "\xFF\xD8\xFF")) return &kJpeg;
  if (StartsWith(file, 0, "\x89PNG\r\n\x1A\n")) return &kPng;
  if (StartsWith(file, 0, "GIF87a") || StartsWith(file, 0, "GIF89a")) return &kGif;
  if (StartsWith(file, 0, "RIFF") && StartsWith(file, 8, "WEBP")) return &kWebp;
  if (StartsWith(file, 0, std::string_view("II*\0", 4)) ||
      StartsWith(file, 0, std::string_view("MM\0*", 4)) ||
      StartsWith(file, 0, std::string_view("II+\0", 4)) ||
      StartsWith(file, 0, std::string_view("MM\0+", 4))) {
    return &kTiff;
  }
  if (StartsWith(file, 0, "BM")) return &kBmp;
  return HeifKind(file);
}

// The kind of the file when libvips reads it with that kind's loader, which stays open (a
// libvips without HEIF support takes no HEIF file).
const Kind* AdmittedKind(std::span<const uint8_t> file) {
  const Kind* kind = KindOf(file);
  if (kind == nullptr || kind->loader == nullptr) return kind;
  const char* loader = vips_foreign_find_load_buffer(file.data(), file.size());
  ClearVipsError();
  return loader != nullptr && std::strcmp(loader, kind->loader) == 0 ? kind : nullptr;
}

// Whether a file ends before its format's end mark: a PNG without its IEND chunk, a JPEG
// without its end of image, a GIF without its trailer, a BMP shorter than its header says.
bool CutShort(std::span<const uint8_t> file) {
  auto ends = [&](std::initializer_list<uint8_t> tail) {
    return file.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(),
                      file.end() - static_cast<std::ptrdiff_t>(tail.size()));
  };
  if (StartsWith(file, 0, "\x89PNG")) return !ends({'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
  if (StartsWith(file, 0, "\xFF\xD8")) return !ends({0xFF, 0xD9});
  if (StartsWith(file, 0, "GIF8")) return !ends({0x3B});
  if (StartsWith(file, 0, "BM")) {
    return file.size() < 6 || core::ReadLe32(file.data() + 2) > file.size();
  }
  return false;
}

// A picture that cannot be read, and why where that is known: a file cut short.
core::Error Unreadable(std::span<const uint8_t> file) {
  ClearVipsError();
  const core::PictureUnreadableWhy why = CutShort(file) ? core::PictureUnreadableWhy::kCutShort
                                                        : core::PictureUnreadableWhy::kNotKnown;
  return MakeError(ErrorCode::kPictureUnreadable, static_cast<uint64_t>(why));
}

// How the colours of a file become sRGB.
enum class Colours {
  kSrgb,       // no profile: the values are taken as sRGB (gray as gray)
  kProfile,    // through the embedded ICC profile
  kPlainCmyk,  // CMYK without a profile: red = 255 x (1 - C) x (1 - K), and so on
};

Colours ColoursOf(VipsImage* header) {
  const bool profile = vips_image_get_typeof(header, VIPS_META_ICC_NAME) != 0;
  if (vips_image_guess_interpretation(header) == VIPS_INTERPRETATION_CMYK) {
    return profile ? Colours::kProfile : Colours::kPlainCmyk;
  }
  // A profile of an RGB picture (Adobe RGB, Display P3, sRGB); a gray picture is gray.
  return profile && vips_image_get_bands(header) >= 3 ? Colours::kProfile : Colours::kSrgb;
}

// libvips's thumbnail of the file at the target size; with `profile`, turned into sRGB
// through the embedded profile (a profile that does not suit the picture is left aside).
bool Thumbnail(std::span<const uint8_t> file, Size target, bool profile, VipsImage** out) {
  void* data = const_cast<uint8_t*>(file.data());
  const int w = static_cast<int>(target.width);
  const int h = static_cast<int>(target.height);
  if (profile &&
      vips_thumbnail_buffer(data, file.size(), out, w, "height", h, "size", VIPS_SIZE_FORCE,
                            "option_string", "fail_on=error", "export_profile", "srgb", "intent",
                            VIPS_INTENT_RELATIVE, nullptr) == 0) {
    return true;
  }
  ClearVipsError();
  return vips_thumbnail_buffer(data, file.size(), out, w, "height", h, "size", VIPS_SIZE_FORCE,
                               "option_string", "fail_on=error", nullptr) == 0;
}

// A CMYK picture without a profile in sRGB by the plain formula that browsers use: each of
// red, green and blue is full x (1 - C) x (1 - K) with the cyan, magenta or yellow ink. The
// JPEG loader has already turned the inverted inks of files with an APP14 marker the right
// way round. A JPEG is shrunk while it loads, to no less than the target (width and height
// upright, as the target); a band after the four inks is kept as alpha.
VipsImagePtr PlainCmykAsSrgb(std::span<const uint8_t> file, uint32_t width, uint32_t height,
                             Size target) {
  uint32_t shrink = 1;
  while (shrink < 8 && width / (2 * shrink) >= target.width &&
         height / (2 * shrink) >= target.height) {
    shrink *= 2;
  }
  const char* loader = vips_foreign_find_load_buffer(file.data(), file.size());
  const bool jpeg = loader != nullptr && std::strcmp(loader, "VipsForeignLoadJpegBuffer") == 0;
  VipsImagePtr in(jpeg ? vips_image_new_from_buffer(file.data(), file.size(), "", "shrink",
                                                    static_cast<int>(shrink), "fail_on",
                                                    VIPS_FAIL_ON_ERROR, nullptr)
                       : vips_image_new_from_buffer(file.data(), file.size(), "", "fail_on",
                                                    VIPS_FAIL_ON_ERROR, nullptr));
  if (!in || vips_image_get_bands(in.get()) < 4) return nullptr;
  const double full = vips_image_get_format(in.get()) == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
  VipsImage* inks = nullptr;
  VipsImage* black = nullptr;
  VipsImage* rgb = nullptr;
  // (full - ink) x (full - K) x 255 / full^2: a linear step, times, a linear step.
  const double minus_one[] = {-1.0, -1.0, -1.0};
  const double fulls[] = {full, full, full};
  bool ok = vips_extract_band(in.get(), &inks, 0, "n", 3, nullptr) == 0 &&
            vips_extract_band(in.get(), &black, 3, nullptr) == 0;
  VipsImagePtr own_inks(inks), own_black(black);
  VipsImage* left = nullptr;
  VipsImage* kept = nullptr;
  ok = ok && vips_linear(inks, &left, minus_one, fulls, 3, nullptr) == 0;
  VipsImagePtr own_left(left);
  ok = ok && vips_linear1(black, &kept, -255.0 / (full * full), 255.0 / full, nullptr) == 0;
  VipsImagePtr own_kept(kept);
  ok = ok && vips_multiply(left, kept, &rgb, nullptr) == 0;
  VipsImagePtr product(rgb);
  VipsImage* rounded = nullptr;  // the cast to bytes below cuts the fraction off
  ok = ok && vips_linear1(rgb, &rounded, 1.0, 0.5, nullptr) == 0;
  VipsImagePtr out(rounded);
  if (!ok) return nullptr;
  if (vips_image_get_bands(in.get()) > 4) {
    // The alpha band, scaled to 8 bits like the colours.
    VipsImage* alpha = nullptr;
    VipsImage* joined = nullptr;
    if (vips_extract_band(in.get(), &alpha, 4, nullptr) != 0) return nullptr;
    VipsImagePtr own_alpha(alpha);
    VipsImage* scaled = nullptr;
    if (vips_linear1(alpha, &scaled, 255.0 / full, 0.0, nullptr) != 0) return nullptr;
    VipsImagePtr own_scaled(scaled);
    if (vips_bandjoin2(out.get(), scaled, &joined, nullptr) != 0) return nullptr;
    out.reset(joined);
  }
  VipsImage* bytes = nullptr;
  if (vips_cast(out.get(), &bytes, VIPS_FORMAT_UCHAR, "shift", FALSE, nullptr) != 0) return nullptr;
  VipsImagePtr own_bytes(bytes);
  VipsImage* tagged = nullptr;
  if (vips_copy(bytes, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return nullptr;
  }
  return VipsImagePtr(tagged);
}

// Replaces `image` by the result of an operation, or tells that it failed.
template <class Operation>
bool Step(VipsImagePtr& image, Operation operation) {
  VipsImage* out = nullptr;
  if (operation(image.get(), &out) != 0) return false;
  image.reset(out);
  return true;
}

// Alpha over black, then 8-bit sRGB with three bands.
bool MakeOpaqueSrgb8(VipsImagePtr& image) {
  if (vips_image_hasalpha(image.get())) {
    const bool wide =
        image->Type == VIPS_INTERPRETATION_RGB16 || image->Type == VIPS_INTERPRETATION_GREY16;
    const double max_alpha = wide ? 65535.0 : 255.0;
    // Integer bands in floating point, rounded back: flattening the integer bands themselves
    // cuts the results (1 at alpha 128 would come out 0, not 1).
    const VipsBandFormat format = image->BandFmt;
    const bool integer = format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_USHORT;
    auto to_float = [](VipsImage* in, VipsImage** out) {
      return vips_cast(in, out, VIPS_FORMAT_FLOAT, nullptr);
    };
    auto flatten = [&](VipsImage* in, VipsImage** out) {
      return vips_flatten(in, out, "max_alpha", max_alpha, nullptr);
    };
    auto round = [](VipsImage* in, VipsImage** out) { return vips_rint(in, out, nullptr); };
    auto back = [&](VipsImage* in, VipsImage** out) { return vips_cast(in, out, format, nullptr); };
    if (integer && !Step(image, to_float)) return false;
    if (!Step(image, flatten)) return false;
    if (integer && (!Step(image, round) || !Step(image, back))) return false;
  }
  if (image->Type != VIPS_INTERPRETATION_sRGB && vips_colourspace_issupported(image.get())) {
    if (!Step(image, [](VipsImage* in, VipsImage** out) {
          return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
        })) {
      return false;
    }
  }
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (!Step(image, [](VipsImage* in, VipsImage** out) {
          return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr);
        })) {
      return false;
    }
  }
  if (image->Bands < 3) {
    if (!Step(image, [](VipsImage* in, VipsImage** out) {
          VipsImage* one = nullptr;
          if (vips_extract_band(in, &one, 0, nullptr) != 0) return -1;
          VipsImage* three[] = {one, one, one};
          int r = vips_bandjoin(three, out, 3, nullptr);
          g_object_unref(one);
          return r;
        })) {
      return false;
    }
  } else if (image->Bands > 3) {
    if (!Step(image, [](VipsImage* in, VipsImage** out) {
          return vips_extract_band(in, out, 0, "n", 3, nullptr);
        })) {
      return false;
    }
  }
  return true;
}

// A Windows bitmap, decoded by the own code and resampled by libvips to the target.
core::Result<RgbaPicture> DecodeBitmapFile(std::span<const uint8_t> file,
                                           const DecodeOptions& options) {
  core::Result<picture::DecodedBitmap> bitmap =
      picture::DecodeBitmap(file, options.max_source_pixels);
  if (!bitmap) {
    const ErrorCode code = bitmap.error().code;
    if (code == ErrorCode::kPictureTooLarge || code == ErrorCode::kOutOfMemory) {
      return bitmap.error();
    }
    return Unreadable(file);
  }
  const Size target = FitInBox(bitmap->width, bitmap->height, options.box);
  if (target.width == 0 || target.height == 0) return Unreadable(file);
  VipsImagePtr image(vips_image_new_from_memory(
      bitmap->rgba.data(), bitmap->rgba.size(), static_cast<int>(bitmap->width),
      static_cast<int>(bitmap->height), 4, VIPS_FORMAT_UCHAR));
  if (!image) return Unreadable(file);
  image->Type = VIPS_INTERPRETATION_sRGB;
  if (!bitmap->has_alpha && !Step(image, [](VipsImage* in, VipsImage** out) {
        return vips_extract_band(in, out, 0, "n", 3, nullptr);
      })) {
    return Unreadable(file);
  }
  if (target.width != bitmap->width || target.height != bitmap->height) {
    if (!Step(image, [&](VipsImage* in, VipsImage** out) {
          return vips_thumbnail_image(in, out, static_cast<int>(target.width), "height",
                                      static_cast<int>(target.height), "size", VIPS_SIZE_FORCE,
                                      nullptr);
        })) {
      return Unreadable(file);
    }
  }
  if (!MakeOpaqueSrgb8(image)) return Unreadable(file);
  core::Result<RgbaPicture> picture = RenderPicture(image.get());
  if (!picture) return picture.error();
  if (picture->width != target.width || picture->height != target.height) return Unreadable(file);
  picture->source = Size{bitmap->width, bitmap->height};
  return picture;
}

}  // namespace

core::Result<std::string_view> PictureKind(std::span<const uint8_t> file) {
  if (!StartVips()) return MakeError(ErrorCode::kPictureUnreadable);
  const Kind* kind = AdmittedKind(file);
  if (kind == nullptr) return MakeError(ErrorCode::kPictureKind);
  return std::string_view(kind->name);
}

core::Result<RgbaPicture> DecodePicture(std::span<const uint8_t> file,
                                        const DecodeOptions& options) {
  if (!StartVips()) return MakeError(ErrorCode::kPictureUnreadable);
  const Kind* kind = AdmittedKind(file);
  if (kind == nullptr) return MakeError(ErrorCode::kPictureKind);
  if (kind == &kBmp) return DecodeBitmapFile(file, options);
  // The header alone: the declared size decides before any pixel is decoded.
  uint32_t width = 0, height = 0;
  Colours colours = Colours::kSrgb;
  {
    VipsImagePtr header(vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                   VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) return Unreadable(file);
    const uint64_t w = static_cast<uint64_t>(vips_image_get_width(header.get()));
    const uint64_t h = static_cast<uint64_t>(vips_image_get_height(header.get()));
    if (w * h > options.max_source_pixels) {
      return MakeError(ErrorCode::kPictureTooLarge, w * h, options.max_source_pixels);
    }
    const bool swap = vips_image_get_orientation_swap(header.get()) != 0;
    colours = ColoursOf(header.get());
    width = static_cast<uint32_t>(swap ? h : w);
    height = static_cast<uint32_t>(swap ? w : h);
  }
  const Size target = FitInBox(width, height, options.box);
  if (target.width == 0 || target.height == 0) return Unreadable(file);

  // Shrunk while loading where the format allows it (JPEG, WebP, TIFF pyramids), then
  // resampled to the exact size, in sRGB: through the embedded profile when there is one.
  VipsImage* thumbnail = nullptr;
  if (colours == Colours::kPlainCmyk) {
    VipsImagePtr rgb = PlainCmykAsSrgb(file, width, height, target);
    if (!rgb || vips_thumbnail_image(rgb.get(), &thumbnail, static_cast<int>(target.width),
                                     "height", static_cast<int>(target.height), "size",
                                     VIPS_SIZE_FORCE, nullptr) != 0) {
      return Unreadable(file);
    }
  } else if (!Thumbnail(file, target, colours == Colours::kProfile, &thumbnail)) {
    return Unreadable(file);
  }
  VipsImagePtr image(thumbnail);
  if (!MakeOpaqueSrgb8(image)) return Unreadable(file);
  core::Result<RgbaPicture> picture = RenderPicture(image.get());
  if (!picture && picture.error().code == ErrorCode::kPictureUnreadable) return Unreadable(file);
  if (!picture) return picture.error();
  if (picture->width != target.width || picture->height != target.height) return Unreadable(file);
  picture->source = Size{width, height};
  return picture;
}

}  // namespace bioslogo::convert
