// SPDX-License-Identifier: GPL-3.0-or-later
// The placement table: codes are looked up without regard to case, a word finds its first
// code, and one function tells the words that share the screen with the boot messages.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/placement.h"

namespace bioslogo::core {
namespace {

TEST(Placement, CodesAreFoundInAnyCaseAndOnlyWhole) {
  const struct {
    const char* code;
    int index;
  } cases[] = {{"f0", 0}, {"F41", 14}, {"a2", 15}, {"A3", 16},  {"f00", 5},
               {"a", -1}, {"f", -1},   {"f5", -1}, {"a20", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(PlacementIndexOfCode(c.code), c.index) << c.code;
  EXPECT_EQ(kDefaultCodeWithMessages, "a2");
  EXPECT_EQ(kDefaultCodeLogoOnly, "f0");
}

TEST(Placement, HelpListsTheCodesOfTheTable) {
  EXPECT_EQ(PlacementCodeList(true), "f0-f4, f00-f41, a, a2, a3");
  EXPECT_EQ(PlacementCodeList(false), "f0-f4, f00-f41, a2, a3");
  EXPECT_EQ(CodesWithBootMessages(), "a2 and a3");
}

TEST(Placement, AWordFindsItsFirstCode) {
  const struct {
    uint16_t word;
    const char* code;
  } cases[] = {{0x0000, "f0"}, {0x0010, "f1"},    {0x0041, "f41"},
               {0x0130, "a3"}, {0x0050, nullptr}, {0x0100, nullptr}};
  for (const auto& c : cases) {
    const Placement* p = PlacementOfWord(c.word);
    if (c.code == nullptr) {
      EXPECT_EQ(p, nullptr) << c.word;
    } else {
      ASSERT_NE(p, nullptr) << c.word;
      EXPECT_STREQ(p->code, c.code);
    }
  }
}

TEST(Placement, BitEightCarriesTheBootMessages) {
  const struct {
    uint16_t word;
    bool with_messages;
  } cases[] = {{0x0120, true},  {0x0130, true},  {0x0100, true}, {0xFFFF, true},
               {0x0041, false}, {0x0000, false}, {0xFEFF, false}};
  for (const auto& c : cases) EXPECT_EQ(IsWithBootMessages(c.word), c.with_messages) << c.word;
  EXPECT_EQ(WithoutBootMessages(0x0130), 0x0030);
  EXPECT_EQ(WithoutBootMessages(0x0041), 0x0041);
}

}  // namespace
}  // namespace bioslogo::core
