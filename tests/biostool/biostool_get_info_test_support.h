// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of biostool get and info share: an image with a logo put in by
// biostool insert, and a little-endian field of it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing::get_info_test {

using nlohmann::json;

// The image with `picture` inserted by biostool with `options`.
inline Bytes Inserted(const Bytes& image, const Bytes& picture,
                      const std::vector<std::string>& options,
                      const std::string& name = "logo.bmp") {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", image);
  WriteBytes(dir / name, picture);
  std::vector<std::string> args = {"insert", "bios.bin", name};
  args.insert(args.end(), options.begin(), options.end());
  ProcessResult r = RunBiostool(args, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return ReadBytes(dir / "bios.bin");
}

inline uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

}  // namespace bioslogo::testing::get_info_test
