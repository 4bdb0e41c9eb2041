// SPDX-License-Identifier: GPL-3.0-or-later
#include "png/png_writer.h"

#include <png.h>

namespace bioslogo::png {
namespace {

using core::ErrorCode;

// Writes with libpng's simplified interface: once to learn the length, once into the bytes.
core::Result<std::vector<uint8_t>> Encode(png_image& image, const std::vector<uint8_t>& pixels,
                                          const std::vector<uint8_t>& colormap) {
  // libpng gets bare pointers and cannot see the vectors' lengths, so both are checked first. An
  // RGB picture of 640 x 480 needs 1920 * 480 = 921600 bytes.
  const uint64_t needed = uint64_t{PNG_IMAGE_ROW_STRIDE(image)} * image.height;
  if (pixels.size() < needed || colormap.size() < 3 * size_t{image.colormap_entries}) {
    return core::MakeError(ErrorCode::kBitmapDamaged);
  }
  const void* map = colormap.empty() ? nullptr : colormap.data();
  png_alloc_size_t size = 0;
  std::vector<uint8_t> png;
  // With a null buffer libpng only stores the needed length in size. The row stride of 0 means
  // tightly packed rows, top line first.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map) != 0;
  if (ok) {
    png.resize(size);
    ok = png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, map) != 0;
  }
  png_image_free(&image);
  if (!ok) return core::MakeError(ErrorCode::kOutOfMemory);
  // The second call sets size to the bytes it really wrote, so the vector is cut to that.
  png.resize(size);
  return png;
}

}  // namespace

core::Result<std::vector<uint8_t>> EncodeRgb(const std::vector<uint8_t>& rgb, uint32_t width,
                                             uint32_t height) {
  // Zeroing matters: libpng expects the opaque pointer to be null before a write.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return Encode(image, rgb, {});
}

core::Result<std::vector<uint8_t>> EncodePaletted(const std::vector<uint8_t>& pixels,
                                                  uint32_t width, uint32_t height,
                                                  const std::vector<uint8_t>& colormap) {
  // A one-byte pixel can index at most 256 entries, hence the limit of 768 bytes.
  if (colormap.empty() || colormap.size() > 3 * 256) {
    return core::MakeError(ErrorCode::kBitmapDamaged);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // The division drops a partial entry at the end: 767 bytes give 255 entries.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
  return Encode(image, pixels, colormap);
}

}  // namespace bioslogo::png
