// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the "-lh5-" encoder and its writers share: the written part of an output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/progress.h"
#include "lzh/bit_writer.h"
#include "lzh/block_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "support/counting_observer.h"
#include "support/test_support.h"

namespace bioslogo::lzh::encoder_test {

using testing::CountingObserver;

// The first `size` bytes of an output buffer.
inline std::vector<uint8_t> Written(const std::vector<uint8_t>& out, uint32_t size) {
  return std::vector<uint8_t>(out.begin(), out.begin() + size);
}

}  // namespace bioslogo::lzh::encoder_test
