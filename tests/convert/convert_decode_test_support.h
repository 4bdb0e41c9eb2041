// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the picture decoding share: the size of the pictures and a near match of
// colours.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "convert/decode.h"
#include "support/picture_fixtures.h"

namespace bioslogo::testing::decode_test {

using convert::DecodeOptions;
using convert::DecodePicture;
using core::ErrorCode;

inline void ExpectNear(PixelRgb got, PixelRgb want, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

}  // namespace bioslogo::testing::decode_test
