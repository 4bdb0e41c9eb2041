// SPDX-License-Identifier: GPL-3.0-or-later
// The committed fuzz regression inputs of the preview, replayed through the entry function
// of its fuzz target.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/fuzz_preview_header.h"
#include "support/regression_replay.h"

namespace bioslogo {
namespace {

using testing::ReplayFuzzRegressions;
using testing::ScratchDir;

TEST(FuzzRegressions, PreviewHeader) {
  ReplayFuzzRegressions("fuzz_preview_header",
                        [](const std::vector<uint8_t>& data, const ScratchDir&) {
                          fuzz::FuzzPreviewHeader(data.data(), data.size());
                        });
}

}  // namespace
}  // namespace bioslogo
