// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the "-lh5-" encoder and its writers share: the written part of an output.
#pragma once

#include <vector>

namespace bioslogo::lzh::encoder_test {

// The first `size` bytes of an output buffer.
inline std::vector<uint8_t> Written(const std::vector<uint8_t>& out, uint32_t size) {
  return std::vector<uint8_t>(out.begin(), out.begin() + size);
}

}  // namespace bioslogo::lzh::encoder_test
