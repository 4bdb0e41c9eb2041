// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of `biostool convert` share: running it in a scratch directory and
// making its source pictures.
#pragma once

#include <gtest/gtest.h>

#include "support/picture_fixtures.h"

namespace bioslogo::testing::convert_e2e {

inline ProcessResult Convert(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), args.begin(), args.end());
  ProcessOptions o;
  o.cwd = dir.path();
  return RunProcess(BiostoolBinary(), all, o);
}

// The picture ImageMagick makes of `source` arguments as FORMAT:name in the directory.
inline void Make(const ScratchDir& dir, std::vector<std::string> source,
                 const std::string& output) {
  const size_t colon = output.find(':');
  source.push_back(output.substr(0, colon + 1) + (dir / output.substr(colon + 1)).string());
  ASSERT_TRUE(RunImageMagick(source));
}

}  // namespace bioslogo::testing::convert_e2e
