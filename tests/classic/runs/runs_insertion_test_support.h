// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of the insertion run and the clear run share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::insertion_test {

using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBioslogo;
using testing::ScratchDir;
using testing::TestBitmap;
using testing::WithMemberAt;
using testing::WriteBytes;
using Files = std::map<std::string, std::vector<uint8_t>>;

inline std::vector<uint8_t> Bytes(const TestBitmap& bitmap) {
  return bitmap.Bytes();
}

// Writes the files, runs bioslogo and checks that the directory holds exactly the files it
// held before, each with the content `expected` gives it (the written content by default).
inline ProcessResult RunOn(const Files& files, const std::vector<std::string>& args,
                           const Files& expected_changes = {}) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
  const std::vector<std::string> before = dir.Entries();
  ProcessResult r = RunBioslogo(args, dir.path());
  EXPECT_EQ(dir.Entries(), before) << args[0];
  for (const auto& [name, bytes] : files) {
    auto changed = expected_changes.find(name);
    EXPECT_EQ(ReadBytes(dir / name), changed == expected_changes.end() ? bytes : changed->second)
        << name;
  }
  return r;
}

// The image the insertion gives: the member file at `at` (WithMemberAt, as the description
// lays it out) and its trailer, the member file's last byte, keeping the sum of `before`.
inline std::vector<uint8_t> Inserted(const std::vector<uint8_t>& before, uint32_t at,
                                     const std::vector<uint8_t>& member,
                                     const std::vector<uint8_t>& from) {
  return testing::SumKept(WithMemberAt(before, at, member), from, at + member.size() - 1);
}
inline std::vector<uint8_t> Inserted(const std::vector<uint8_t>& before, uint32_t at,
                                     const std::vector<uint8_t>& member) {
  return Inserted(before, at, member, before);
}

// A bitmap whose pixels do not compress: its member is stored and longer than 84,736 bytes.
inline TestBitmap NoisyBitmap() {
  TestBitmap t = testing::PlainBitmap(320, 272);
  uint32_t state = 12345;
  for (uint8_t& p : t.pixels) {
    state = state * 1103515245u + 12345u;
    p = static_cast<uint8_t>(state >> 24);
  }
  return t;
}

}  // namespace bioslogo::insertion_test
