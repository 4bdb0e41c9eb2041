// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the BIOS of an image has the code that shows a bitmap logo. A BIOS that shows one
// sets the 640 x 480 x 256 video mode and checks that the logo's bitmap has 8 bits per
// pixel; its system module (the member loaded at 5000:0000), decoded, holds those calls. A
// BIOS without them ignores a bitmap logo, and some read their logo in another format and
// stop on a bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "bios/module_chain.h"

namespace bioslogo::bios {

enum class BitmapLogoCode : uint8_t {
  kFound,    // the decoded system module holds all three byte sequences
  kMissing,  // it decodes and lacks at least one of them
  kUnknown,  // no system module decodes
};

// The three byte sequences, in the decoded system module:
//   B8 02 4F BB 01 01 CD 10   set the video mode 101h (640 x 480 x 256)
//   B8 01 4F B9 01 01 CD 10   ask for that mode's facts
//   26 8B 45 0E 3D 08 00      read the bitmap header's bit count (offset 0Eh), compare with 8
// The system module is the first member of `walk` (of `image`) loaded at 5000:0000. When the
// chain holds none, it is the first member header anywhere in the image with that load
// address, its checksum right and its header and packed data inside the image, that
// decodes (many images keep the system module behind the free space).
BitmapLogoCode FindBitmapLogoCode(std::span<const uint8_t> image, const WalkResult& walk);

}  // namespace bioslogo::bios
