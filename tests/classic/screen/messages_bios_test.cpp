// SPDX-License-Identifier: GPL-3.0-or-later
// bioslogo's words for the module walk, the insertion and the extraction (classic/messages):
// each finding's text in order, the screen back in text mode before the marked ones, and the
// refusals of a member that does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/messages.h"
#include "core/format.h"
#include "support/test_support.h"
#include "terminal/console.h"

namespace bioslogo {
namespace {

using core::ErrorCode;
using testing::Capture;

// Runs the message printers of classic/messages against a captured output and compares the whole
// text, character for character. The tests build findings or errors by hand, so no BIOS image is
// read. The video mode is shared global state: tests that check it set a graphics mode first,
// print, then look at what mode is left.
constexpr const char* kBios = "BIOS.BIN";

TEST(WalkFindingMessages, EachFindingInOrder) {
  struct Case {
    ErrorCode code;
    std::string text;
    bool restores_text_mode;
  };
  const std::string bios = kBios;
  const std::vector<Case> cases = {
      {ErrorCode::kChainChecksum, "Checksum error,file " + bios + " error!\n", true},
      {ErrorCode::kHeaderSizeZero, "Headersize=0,file " + bios + " error!\n", true},
      {ErrorCode::kBadAttribute, "position 19 not be 20h, file " + bios + " error!\n", true},
      {ErrorCode::kBadLevel, "position 20 not be 1, file " + bios + " error!\n", true},
      {ErrorCode::kNoLogo, "The " + bios + " bios has no added logo!\n", true},
      {ErrorCode::kLogoNotLast, "Bios Error:The placement of Logo is not at the last!", false},
  };
  bios::WalkResult all;
  std::string all_text;
  for (const Case& c : cases) {
    SCOPED_TRACE(core::ErrorName(c.code));
    bios::WalkResult one;
    // One finding goes in at a time, so the text and the mode change can be pinned on a single
    // code.
    one.findings.push_back(core::MakeError(c.code, 0, 0, 0x1234));
    SetVideoMode(0x101);
    EXPECT_EQ(Capture([&] { classic::PrintWalkFindings(one, kBios); }).out, c.text);
    // Compares two truths: a case marked false fails if the printer does go back to text mode.
    EXPECT_EQ(GetVideoMode() == kTextMode, c.restores_text_mode);
    // Undoes the graphics mode, which kLogoNotLast leaves on, before the next step.
    SetVideoMode(kTextMode);
    all.findings.push_back(one.findings.front());
    // The expected text of the joint run is the plain sum of the single texts, with no separator
    // between findings.
    all_text += c.text;
  }
  EXPECT_EQ(Capture([&] { classic::PrintWalkFindings(all, kBios); }).out, all_text);
  EXPECT_EQ(Capture([&] { classic::PrintWalkFindings(bios::WalkResult{}, kBios); }).out, "");
}

TEST(InsertionMessages, NotEnoughSpace) {
  // The printed number is size - value + 3Ch in hex: 90000 - 1000 = 89000 is 15BA8h, and 3Ch more
  // gives 15BE4h. The code picks the first character, "s" or "8".
  struct Case {
    ErrorCode code;
    uint64_t size;
    uint64_t value;
    std::string text;
  };
  const uint64_t limit = core::kLogoMemberLimit;
  const std::string tail = " has not enough space for adding LOGO (over ";
  const std::vector<Case> cases = {
      {ErrorCode::kNoRoom, 5000, 5000, "s" + std::string(kBios) + tail + "3Ch bytes)\n"},
      {ErrorCode::kOverSizeLimit, limit, limit, "8" + std::string(kBios) + tail + "3Ch bytes)\n"},
      // An excess of 0x10000 or more is printed with all its digits.
      {ErrorCode::kNoRoom, 1000 + 0xFFF0, 1000,
       "s" + std::string(kBios) + tail + "1002Ch bytes)\n"},
      {ErrorCode::kOverSizeLimit, limit + 0xFFF0, limit,
       "8" + std::string(kBios) + tail + "1002Ch bytes)\n"},
      {ErrorCode::kNoRoom, 90000, 1000, "s" + std::string(kBios) + tail + "15BE4h bytes)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // MakeError takes the value before the size, the reverse of the fields' order in Case.
    testing::Captured out =
        Capture([&] { classic::PrintNoSpace(core::MakeError(c.code, c.value, c.size), kBios); });
    EXPECT_EQ(out.out, c.text + "Failed!\n");
  }
}

TEST(ExtractionMessages, LogoTooLargeReturnsToTextModeFirst) {
  // Starts in a graphics mode, since the check below would prove nothing from text mode.
  SetVideoMode(0x101);
  EXPECT_EQ(Capture([] { classic::PrintLogoTooLarge(kBios); }).out,
            std::string("The logo in ") + kBios + " is too large to be a logo\n");
  EXPECT_EQ(GetVideoMode(), kTextMode);
}

}  // namespace
}  // namespace bioslogo
