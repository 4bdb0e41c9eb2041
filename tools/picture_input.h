// Pictures that biostool insert takes: an 8-bit Windows bitmap goes in as it is; any other
// picture is converted first, fitted to the room of the image.
#pragma once

#include <string>

#include "app/engine.h"

namespace bioslogo::tools {

// "BM", an info header and 8 bits per pixel (uncompressed or RLE8).
bool IsEightBitBitmap(const app::Bytes& file);

// The picture converted into an 8-bit bitmap whose logo member fits `image`, as
// `biostool convert --fit IMAGE --placement CODE` makes it.
core::Result<app::Bytes> ConvertToFit(const app::Bytes& picture, const app::Bytes& image,
                                      const app::InsertOptions& options, bool quiet);

// The member name of a converted picture: its name with the ending ".bmp".
std::string BitmapNameFor(const std::string& picture_name);

}  // namespace bioslogo::tools
