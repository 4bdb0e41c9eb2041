// SPDX-License-Identifier: GPL-3.0-or-later
// A packing observer that counts what the packer reports.
#pragma once

#include <cstddef>

#include "core/progress.h"

namespace bioslogo::testing {

struct CountingObserver : core::PackObserver {
  size_t window_steps = 0;
  size_t limited = 0;
  void OnWindowStep() override { ++window_steps; }
  void OnLengthLimited() override { ++limited; }
};

}  // namespace bioslogo::testing
