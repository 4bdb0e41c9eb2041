// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "classic/name_pattern.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::ScratchDir;

TEST(NamePattern, MatchesLikeDosNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.BIN", "bios.bin", true},
      {"*.BIN", "BIOS.BIN", true},
      {"*.BIN", "bios.bmp", false},
      {"*.BIN", "a.b.bin", true},
      {"b?os.BIN", "bios.bin", true},
      {"b?os.BIN", "bos.bin", false},
      {"*", "anything", true},
      {"*.*", "x.y", true},
      {"bios.BIN", "bios.bin", true},
      {"bios.BIN", "bios.bin2", false},
      {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbx", false},
      {"", "", true},
      {"?", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(NamePattern, FindsFilesInNameOrderSkippingDirectoriesAndHidden) {
  ScratchDir dir;
  for (const char* name : {"c.bin", "A.BIN", "b.bin", ".hidden.bin", "x.bmp"}) {
    testing::WriteBytes(dir / name, {1});
  }
  ASSERT_EQ(mkdir((dir / "sub.bin").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
  std::vector<std::string> found = FindMatchingFiles((dir.path() / "*.BIN").string());
  EXPECT_EQ(found, (std::vector<std::string>{"A.BIN", "b.bin", "c.bin"}));
  EXPECT_TRUE(FindMatchingFiles((dir.path() / "none*.BIN").string()).empty());
  EXPECT_TRUE(FindMatchingFiles("/no/such/dir/*.BIN").empty());
}

// The matches come in name order without regard to ASCII case; names that differ only in
// case follow byte order.
TEST(NamePattern, NameOrderIgnoresCase) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"C.bin", "b.bin", "A.bin"}, {"A.bin", "b.bin", "C.bin"}},
      {{"a.bin", "B.bin", "c.BIN"}, {"a.bin", "B.bin", "c.BIN"}},
      {{"b.bin", "a.bin", "B.bin", "A.bin"}, {"A.bin", "a.bin", "B.bin", "b.bin"}},
      {{"ab.bin", "A.bin", "Ab.bin", "a_.bin"}, {"A.bin", "a_.bin", "Ab.bin", "ab.bin"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.files) testing::WriteBytes(dir / name, {1});
    EXPECT_EQ(FindMatchingFiles((dir.path() / "*.bin").string()), c.expected) << c.files[0];
  }
}

}  // namespace
}  // namespace bioslogo
