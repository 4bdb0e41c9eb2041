// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/vips_image.h"

#include <cstring>
#include <new>

#include "convert/vips_runtime.h"

namespace bioslogo::convert {

// Carries pixels between RgbaPicture and libvips in both directions. WrapPicture describes the
// caller's bytes as an image of four 8-bit bands, and its handle is empty when libvips refuses
// them. RenderPicture runs the image's pending operations and copies the result into a picture
// that owns its bytes; `image` itself stays the caller's to release.
VipsImagePtr WrapPicture(const RgbaPicture& picture) {
  return VipsImagePtr(vips_image_new_from_memory(
      picture.rgba.data(), picture.rgba.size(), static_cast<int>(picture.width),
      static_cast<int>(picture.height), 4, VIPS_FORMAT_UCHAR));
}

core::Result<RgbaPicture> RenderPicture(VipsImage* image) {
  const int bands = vips_image_get_bands(image);
  // The copying below relies on one byte a sample and on 3 or 4 bands, so other images are turned
  // away before any pixel is computed.
  if (vips_image_get_format(image) != VIPS_FORMAT_UCHAR || (bands != 3 && bands != 4)) {
    return core::MakeError(core::ErrorCode::kPictureUnreadable);
  }
  size_t length = 0;
  // This is where the picture is decoded: a truncated or damaged file fails here.
  void* memory = vips_image_write_to_memory(image, &length);
  if (memory == nullptr) {
    ClearVipsError();
    return core::MakeError(core::ErrorCode::kPictureUnreadable);
  }
  struct Free {
    void operator()(void* p) const { g_free(p); }
  };
  // libvips allocates this buffer with GLib, hence g_free; the owner releases it on every return
  // below.
  std::unique_ptr<void, Free> owned(memory);
  const auto width = static_cast<uint32_t>(vips_image_get_width(image));
  const auto height = static_cast<uint32_t>(vips_image_get_height(image));
  const size_t pixels = size_t{width} * height;
  // Both copies read exactly pixels * bands bytes: 640 x 480 in 3 bands must give 921600.
  if (length != pixels * static_cast<size_t>(bands)) {
    return core::MakeError(core::ErrorCode::kPictureUnreadable);
  }
  RgbaPicture picture;
  picture.width = width;
  picture.height = height;
  try {
    picture.rgba.resize(pixels * 4);
  } catch (const std::bad_alloc&) {
    return core::MakeError(core::ErrorCode::kOutOfMemory);
  }
  const auto* from = static_cast<const uint8_t*>(memory);
  if (bands == 4) {
    std::memcpy(picture.rgba.data(), from, length);
  } else {
    uint8_t* to = picture.rgba.data();
    for (size_t i = 0; i < pixels; ++i, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return picture;
}

}  // namespace bioslogo::convert
