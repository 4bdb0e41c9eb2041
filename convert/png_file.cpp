// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/png_file.h"

#include <vips/vips.h>

#include "convert/vips_image.h"
#include "convert/vips_runtime.h"

namespace bioslogo::convert {

// Wraps the pixels as a libvips image, drops the alpha band and has libvips save the rest into
// memory. A pixel buffer that disagrees with the width and height is refused before libvips is
// started.
core::Result<std::vector<uint8_t>> EncodePng(const RgbaPicture& picture) {
  using core::ErrorCode;
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t{picture.width} * picture.height * 4) {
    return core::MakeError(ErrorCode::kPictureUnreadable);
  }
  if (!StartVips()) return core::MakeError(ErrorCode::kPictureUnreadable);
  VipsImagePtr source = WrapPicture(picture);
  VipsImage* rgb = nullptr;
  if (!source || vips_extract_band(source.get(), &rgb, 0, "n", 3, nullptr) != 0) {
    ClearVipsError();
    return core::MakeError(ErrorCode::kOutOfMemory);
  }
  // Owns the extracted bands from here on; declared after source, it is released first.
  VipsImagePtr image(rgb);
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_pngsave_buffer(image.get(), &buffer, &length, nullptr) != 0) {
    ClearVipsError();
    return core::MakeError(ErrorCode::kOutOfMemory);
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // Copied because libvips hands out GLib memory, which needs g_free and cannot be adopted by a
  // vector.
  std::vector<uint8_t> png(bytes, bytes + length);
  g_free(buffer);
  return png;
}

}  // namespace bioslogo::convert
