// SPDX-License-Identifier: GPL-3.0-or-later
// Replaying the committed fuzz regression inputs (tests/fuzz_regressions/<target>/) through
// the entry functions that the fuzz targets share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo::testing {

// Runs `one` on every input of `target`, in name order, with a silent console and an empty
// scratch directory as the current directory; each input must leave that directory empty.
// The input being replayed is named on standard error first, so that a check that stops
// the process points at it.
void ReplayFuzzRegressions(
    const std::string& target,
    const std::function<void(const std::vector<uint8_t>&, const ScratchDir&)>& one);

}  // namespace bioslogo::testing
