// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/resize.h"

#include <vips/vips.h>

#include "convert/vips_image.h"
#include "convert/vips_runtime.h"

namespace bioslogo::convert {

// Scales a picture through libvips: the source bytes are wrapped, the resize and any edge
// correction are set up as further images, and RenderPicture computes the pixels into a new
// picture. libvips works lazily, so the bytes of `picture` must stay in place until RenderPicture
// returns. ResizeToBox only works out the size and leaves every check to ResizePicture.
core::Result<RgbaPicture> ResizePicture(const RgbaPicture& picture, Size size) {
  using core::ErrorCode;
  if (picture.width == 0 || picture.height == 0 || size.width == 0 || size.height == 0 ||
      picture.rgba.size() != size_t{picture.width} * picture.height * 4) {
    return core::MakeError(ErrorCode::kPictureUnreadable);
  }
  if (size.width == picture.width && size.height == picture.height) return picture;
  if (!StartVips()) return core::MakeError(ErrorCode::kPictureUnreadable);
  VipsImagePtr source = WrapPicture(picture);
  if (!source) {
    ClearVipsError();
    return core::MakeError(ErrorCode::kOutOfMemory);
  }
  // Each axis has its own factor, as whole-pixel sides rarely keep the aspect exactly: 1000 x 333
  // to 640 x 213 gives 0.64 and about 0.6396.
  const double hscale = static_cast<double>(size.width) / picture.width;
  const double vscale = static_cast<double>(size.height) / picture.height;
  VipsImage* resized = nullptr;
  if (vips_resize(source.get(), &resized, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3,
                  nullptr) != 0) {
    ClearVipsError();
    return core::MakeError(ErrorCode::kPictureUnreadable);
  }
  VipsImagePtr image(resized);
  if (static_cast<uint32_t>(image->Xsize) != size.width ||
      static_cast<uint32_t>(image->Ysize) != size.height) {
    // A rounding step away: the edge pixels are repeated or cut.
    VipsImage* exact = nullptr;
    if (vips_embed(image.get(), &exact, 0, 0, static_cast<int>(size.width),
                   static_cast<int>(size.height), "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
      ClearVipsError();
      return core::MakeError(ErrorCode::kPictureUnreadable);
    }
    // Dropping the handle of the resized image here does no harm: the embedded image holds its own
    // reference to its input.
    image.reset(exact);
  }
  return RenderPicture(image.get());
}

}  // namespace bioslogo::convert
