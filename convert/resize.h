// SPDX-License-Identifier: GPL-3.0-or-later
// Resizing a decoded picture to a smaller size, with a Lanczos kernel.
#pragma once

#include "convert/picture.h"
#include "core/result.h"

namespace bioslogo::convert {

// The picture at exactly `size` (which should keep its aspect; FitInBox gives such sizes).
// The same size gives a copy. Errors: kPictureUnreadable for a picture whose bytes do not
// match its size or an empty size, kOutOfMemory.
core::Result<RgbaPicture> ResizePicture(const RgbaPicture& picture, Size size);

}  // namespace bioslogo::convert
