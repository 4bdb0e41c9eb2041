// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a logo in the runs: the preview draws, then the run waits for a key or pauses
// with /t, answers Esc with the information line, and prints why a logo is not shown.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "classic/logo_display.h"
#include "support/logo_data_fixture.h"
#include "support/test_support.h"
#include "terminal/console.h"

namespace bioslogo::testing {
namespace {

// A console screen whose keys come from a script (then kNoKey) and whose pauses are only
// recorded, both in the memory screen's record of operations.
class ScriptedScreen final : public terminal::ConsoleScreen {
 public:
  explicit ScriptedScreen(std::vector<int> keys = {}) : keys_(std::move(keys)) {}
  int ReadKey() override {
    RecordOperation("key");
    return next_ < keys_.size() ? keys_[next_++] : kNoKey;
  }
  void Pause(int milliseconds) override {
    RecordOperation("pause:" + std::to_string(milliseconds));
  }

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
};

struct ShowRun {
  Captured console;
  std::optional<ShowOutcome> outcome;
};

class LogoDisplayTest : public ::testing::Test {
 protected:
  fs::path Write(const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / ("logo" + std::to_string(files_++) + ".dat");
    WriteBytes(p, bytes);
    return p;
  }
  ShowRun Show(ScriptedScreen& screen, const fs::path& logo, bool pause_mode = false) {
    ShowRun run;
    run.console = Capture(
        [&] { run.outcome = classic::ShowLogo(screen, logo.string(), "BIOS.BIN", pause_mode); });
    return run;
  }
  ScratchDir dir_;
  int files_ = 0;
};

const std::vector<std::string> kDrawn = {"mode",   "probe",     "info",
                                         "border", "load-font", "get-font"};

std::vector<std::string> DrawnThen(std::vector<std::string> more) {
  std::vector<std::string> ops = kDrawn;
  ops.insert(ops.end(), more.begin(), more.end());
  return ops;
}

TEST_F(LogoDisplayTest, WaitsForAKeyOrPausesWithT) {
  const fs::path logo = Write(BuildLogoData(LogoRecipe{}));
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool pause_mode;
    std::vector<std::string> ops;
  } cases[] = {
      {"a key", {'a'}, false, DrawnThen({"key"})},
      {"no key left", {}, false, DrawnThen({"key"})},
      {"/t reads no key", {kEscKey}, true, DrawnThen({"pause:1000"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedScreen screen(c.keys);
    ShowRun run = Show(screen, logo, c.pause_mode);
    EXPECT_EQ(run.outcome, kShowGoesOn);
    EXPECT_EQ(run.console.out, "");
    EXPECT_EQ(screen.Operations(), c.ops);
    EXPECT_TRUE(screen.InGraphicsMode());
  }
}

TEST_F(LogoDisplayTest, EscAfterADrawnPictureEndsWithTheInformationLine) {
  struct Case {
    int width, height;
    const char* line;
  } cases[] = {
      {640, 480,
       "The bitmap build-in the BIOS.BIN file width=640, hight=480, wb=640, is a 256colors "
       "bitmap\n"},
      {3, 2,
       "The bitmap build-in the BIOS.BIN file width=3, hight=2, wb=4, is a 256colors bitmap\n"},
  };
  for (const Case& c : cases) {
    LogoRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    ScriptedScreen screen({kEscKey});
    ShowRun run = Show(screen, Write(BuildLogoData(recipe)));
    EXPECT_EQ(run.outcome, kShowEndsRun);
    EXPECT_EQ(run.console.out, c.line);
    EXPECT_EQ(screen.Operations(), DrawnThen({"key", "text"}));
    EXPECT_FALSE(screen.InGraphicsMode());
  }
}

// A logo that is not drawn gets its message in text mode and the same wait; Esc then goes
// on without the information line.
TEST_F(LogoDisplayTest, LogoThatIsNotShownGetsItsMessageAndTheUsualWait) {
  LogoRecipe four;
  four.bit_count = 4;
  four.colours.assign(16, {1, 2, 3});
  std::vector<uint8_t> cut = BuildLogoData(LogoRecipe{});
  cut.resize(40);
  std::vector<uint8_t> other = {'P', 'K', 3, 4, 20, 0, 0, 0};
  other.resize(2000, 0x33);
  struct Logo {
    const char* what;
    std::vector<uint8_t> data;
    std::string message;
  } logos[] = {
      {"4 bits", BuildLogoData(four), "This is a 4bit bitmap in BIOS.BIN file not supported\n"},
      {"headers cut short", cut, "This is a 8bit bitmap in BIOS.BIN file not supported\n"},
      {"no bitmap", other, "The logo in BIOS.BIN is in a format that cannot be shown\n"},
      {"empty", {}, "The logo in BIOS.BIN is in a format that cannot be shown\n"},
  };
  struct Wait {
    std::vector<int> keys;
    bool pause_mode;
    std::vector<std::string> ops;
  } waits[] = {
      {{'x'}, false, {"text", "key"}},
      {{kEscKey}, false, {"text", "key", "text"}},
      {{}, true, {"text", "pause:1000"}},
  };
  for (const Logo& logo : logos) {
    const fs::path file = Write(logo.data);
    for (const Wait& w : waits) {
      SCOPED_TRACE(std::string(logo.what) + (w.pause_mode ? ", /t" : ""));
      ScriptedScreen screen(w.keys);
      ShowRun run = Show(screen, file, w.pause_mode);
      EXPECT_EQ(run.outcome, kShowNotDrawn);
      EXPECT_EQ(run.console.out, logo.message);
      EXPECT_EQ(screen.Operations(), w.ops);
      EXPECT_TRUE(screen.WindowMoves().empty());
    }
  }
}

TEST_F(LogoDisplayTest, EndsTheRunWithoutTheExtensionOrTheLogoData) {
  ScriptedScreen screen({'x'});
  screen.SetExtensionPresent(false);
  ShowRun run = Show(screen, Write(BuildLogoData(LogoRecipe{})));
  EXPECT_EQ(run.outcome, kShowEndsRun);
  EXPECT_EQ(run.console.out, "Not found the device VESA supported!");
  EXPECT_EQ(screen.Operations(), (std::vector<std::string>{"mode", "probe", "info"}));

  ScriptedScreen other({'x'});
  const fs::path missing = dir_ / "missing.dat";
  run = Show(other, missing);
  EXPECT_EQ(run.outcome, kShowEndsRun);
  EXPECT_EQ(run.console.out, "Not open file " + missing.string());
  EXPECT_TRUE(other.Operations().empty());
}

TEST_F(LogoDisplayTest, ShowsTheReferenceLogos) {
  BIOSLOGO_REQUIRE_SHARED();
  struct Case {
    const char* file;
    const char* sizes;
  } cases[] = {
      {"logo-im_logo640-0000.in", "width=640, hight=480, wb=640"},
      {"logo-im_text320-0130.in", "width=320, hight=200, wb=320"},
      {"logo-pil_odd137_16-0041-gray.in", "width=137, hight=71, wb=140"},
  };
  for (const Case& c : cases) {
    ScriptedScreen screen({kEscKey});
    ShowRun run = Show(screen, *SharedDir() / "corpus" / "lh5-encode" / c.file);
    EXPECT_EQ(run.outcome, kShowEndsRun);
    EXPECT_EQ(run.console.out, std::string("The bitmap build-in the BIOS.BIN file ") + c.sizes +
                                   ", is a 256colors bitmap\n");
    EXPECT_EQ(screen.StrayWrites(), 0u);
  }
}

}  // namespace
}  // namespace bioslogo::testing
