#include "convert/decode.h"

#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "convert/vips_image.h"
#include "convert/vips_runtime.h"
#include "core/byte_order.h"

namespace bioslogo::convert {
namespace {

using core::ErrorCode;
using core::MakeError;

// The loaders the decoder uses (libvips's class names).
constexpr const char* kLoaders[] = {"VipsForeignLoadJpegBuffer",  "VipsForeignLoadPngBuffer",
                                    "VipsForeignLoadNsgifBuffer", "VipsForeignLoadWebpBuffer",
                                    "VipsForeignLoadTiffBuffer",  "VipsForeignLoadHeifBuffer"};
// BMP files go through libvips's general loader, and only when they start like one.
constexpr const char kBmpLoader[] = "VipsForeignLoadMagickBuffer";

bool StartsLikeBitmap(std::span<const uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

// The pixels a BMP file declares, from its headers: the general loader decodes more than
// the headers to find them. Nothing when the headers are not there.
std::optional<uint64_t> BitmapDeclaredPixels(std::span<const uint8_t> file) {
  constexpr size_t kInfoAt = 14;
  if (file.size() < kInfoAt + 12) return std::nullopt;
  const uint8_t* p = file.data();
  const uint32_t info_size = core::ReadLe32(p + kInfoAt);
  if (info_size == 12) {  // the OS/2 core header: 16-bit sides
    return uint64_t{core::ReadLe16(p + 18)} * core::ReadLe16(p + 20);
  }
  auto side = [](uint32_t v) {
    int64_t s = static_cast<int32_t>(v);
    return static_cast<uint64_t>(s < 0 ? -s : s);
  };
  return side(core::ReadLe32(p + 18)) * side(core::ReadLe32(p + 22));
}

bool LoaderAllowed(const char* loader, std::span<const uint8_t> file) {
  for (const char* name : kLoaders) {
    if (std::strcmp(loader, name) == 0) return true;
  }
  return StartsLikeBitmap(file) && std::strcmp(loader, kBmpLoader) == 0;
}

core::Error Unreadable() {
  ClearVipsError();
  return MakeError(ErrorCode::kPictureUnreadable);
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
    if (!Step(image, [&](VipsImage* in, VipsImage** out) {
          return vips_flatten(in, out, "max_alpha", max_alpha, nullptr);
        })) {
      return false;
    }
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

}  // namespace

core::Result<RgbaPicture> DecodePicture(std::span<const uint8_t> file,
                                        const DecodeOptions& options) {
  if (!StartVips() || file.empty()) return MakeError(ErrorCode::kPictureUnreadable);
  const char* loader = vips_foreign_find_load_buffer(file.data(), file.size());
  if (loader == nullptr || !LoaderAllowed(loader, file)) return Unreadable();
  if (StartsLikeBitmap(file)) {
    std::optional<uint64_t> declared = BitmapDeclaredPixels(file);
    if (!declared) return Unreadable();
    if (*declared > options.max_source_pixels) {
      return MakeError(ErrorCode::kPictureTooLarge, *declared);
    }
  }

  // The header alone: the declared size decides before any pixel is decoded.
  uint32_t width = 0, height = 0;
  {
    VipsImagePtr header(vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                   VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) return Unreadable();
    const uint64_t w = static_cast<uint64_t>(vips_image_get_width(header.get()));
    const uint64_t h = static_cast<uint64_t>(vips_image_get_height(header.get()));
    if (w * h > options.max_source_pixels) return MakeError(ErrorCode::kPictureTooLarge, w * h);
    const bool swap = vips_image_get_orientation_swap(header.get()) != 0;
    width = static_cast<uint32_t>(swap ? h : w);
    height = static_cast<uint32_t>(swap ? w : h);
  }
  const Size target = FitInBox(width, height, options.box);
  if (target.width == 0 || target.height == 0) return Unreadable();

  // Shrunk while loading where the format allows it (JPEG, WebP, TIFF pyramids), then
  // resampled to the exact size; the embedded colour profile, if any, is applied.
  VipsImage* thumbnail = nullptr;
  if (vips_thumbnail_buffer(const_cast<uint8_t*>(file.data()), file.size(), &thumbnail,
                            static_cast<int>(target.width), "height",
                            static_cast<int>(target.height), "size", VIPS_SIZE_FORCE,
                            "option_string", "fail_on=error", nullptr) != 0) {
    return Unreadable();
  }
  VipsImagePtr image(thumbnail);
  if (!MakeOpaqueSrgb8(image)) return Unreadable();
  core::Result<RgbaPicture> picture = RenderPicture(image.get());
  if (!picture) return picture.error();
  if (picture->width != target.width || picture->height != target.height) return Unreadable();
  picture->source = Size{width, height};
  return picture;
}

}  // namespace bioslogo::convert
