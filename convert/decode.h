// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a picture file of the common kinds (PNG, JPEG, GIF, WebP, TIFF, HEIF/AVIF and BMP
// of every depth, RLE included; the kind known by the file's first bytes, a BMP file read by
// the project's own bitmap code, no other loader of libvips open) into an RGBA picture that fits
// the logo box. The file is shrunk while it loads where its format allows it, so a large photo is
// never decoded at full size. Transparent parts are put over black, as the screen behind the logo
// is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "convert/picture.h"
#include "core/result.h"

namespace bioslogo::convert {

// Pictures that declare more pixels than this are refused before they are decoded.
constexpr uint64_t kMaxSourcePixels = 100'000'000;

struct DecodeOptions {
  Box box;  // the result fits in it, aspect kept, never enlarged (see FitInBox)
  uint64_t max_source_pixels = kMaxSourcePixels;
};

// The kind of picture the file is by its first bytes, when it is one that is read: "jpeg",
// "png", "gif", "webp", "tiff", "heif", "avif" (where libvips reads HEIF) or "bmp".
// kPictureKind for any other file.
core::Result<std::string_view> PictureKind(std::span<const uint8_t> file);

// The picture of the file bytes, of the size FitInBox gives for its (upright) size; every
// alpha value of the result is 255. Errors: kPictureKind (not a kind PictureKind names),
// kPictureUnreadable (damaged or truncated data), kPictureTooLarge (value: the declared size in
// pixels, size: max_source_pixels), kOutOfMemory.
core::Result<RgbaPicture> DecodePicture(std::span<const uint8_t> file,
                                        const DecodeOptions& options);

}  // namespace bioslogo::convert
