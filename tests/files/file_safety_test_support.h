// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of the files around an image share: an image with another logo,
// the editing commands, and their inputs written into a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing::file_safety {

// A BIOS image whose logo member holds `logo_size` bytes 0x5A under `name`: a logo in
// another format, with free room behind it.
inline Bytes ImageWithOtherLogo(size_t logo_size = 300, const std::string& name = "LOGO.BMP") {
  ImageBuilder b;
  b.Member("system.bin", 0x5000, 0x0000, 200, 2);
  b.Logo(logo_size, name);
  b.Fill(16384, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

// Esc is the key that ends bioslogo's waits without a choice.
inline ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const fs::path& cwd, const std::vector<std::string>& env = {},
                                const std::string& keys = "\x1b") {
  ProcessOptions o;
  o.cwd = cwd;
  o.env = env;
  o.stdin_data = keys;
  if (program == "bioslogo") {
    o.argv0 = "bioslogo";
    return RunProcess(BioslogoBinary(), args, o);
  }
  return RunProcess(BiostoolBinary(), args, o);
}

inline void WriteInputs(const ScratchDir& dir, const Bytes& image) {
  WriteBytes(dir / "bios.bin", image);
  WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
}

}  // namespace bioslogo::testing::file_safety
