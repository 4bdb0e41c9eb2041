// SPDX-License-Identifier: GPL-3.0-or-later
// The sample bitmap: a 256-colour picture with the project's name, drawn by code.
#pragma once

#include <cstdint>
#include <vector>

namespace bioslogo {

// A complete 8-bit Windows bitmap file.
std::vector<uint8_t> SamplePicture();

}  // namespace bioslogo
