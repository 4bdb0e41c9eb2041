// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion of an RLE8 bitmap into an uncompressed copy, in memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace bioslogo::picture {

// The uncompressed copy of an RLE8 bitmap: the first bfOffBits bytes with bfSize,
// biSizeImage and biCompression set, then the decoded rows. The copy ends where the last
// decoded pixel went; rows the data leaves out (after a delta escape or an early end) are
// missing. Pixels are kept only inside the stored rows 0 to height - 1 (and within the
// first 640 x 480 bytes of them, which covers every picture the check accepts), so the
// copy is never longer than bfOffBits + 640 x 480 bytes. kBitmapDamaged when bfOffBits
// does not lie between the headers and the end of the data.
core::Result<std::vector<uint8_t>> ExpandRle8(std::span<const uint8_t> source);

}  // namespace bioslogo::picture
