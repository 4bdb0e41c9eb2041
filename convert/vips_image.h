// SPDX-License-Identifier: GPL-3.0-or-later
// Owning handles of libvips objects for the layer's own files. Private to the layer.
#pragma once

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/picture.h"
#include "core/result.h"

namespace bioslogo::convert {

struct VipsUnref {
  void operator()(VipsImage* image) const {
    if (image != nullptr) g_object_unref(image);
  }
};
using VipsImagePtr = std::unique_ptr<VipsImage, VipsUnref>;

// A libvips image over the picture's bytes (not copied: the picture must outlive it).
VipsImagePtr WrapPicture(const RgbaPicture& picture);

// Renders an 8-bit sRGB image of 3 or 4 bands into an RGBA picture (alpha 255 when it has
// none). kOutOfMemory or kPictureUnreadable when libvips fails on the way.
core::Result<RgbaPicture> RenderPicture(VipsImage* image);

}  // namespace bioslogo::convert
