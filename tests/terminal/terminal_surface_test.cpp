// SPDX-License-Identifier: GPL-3.0-or-later
// The preview on a real terminal: biostool view inside a tmux pane shows the logo on the
// alternate screen, waits for a key, and leaves the text that stood there before.
#include <gtest/gtest.h>

#include <optional>

#include "support/logo_data_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "terminal/terminal_surface.h"

namespace bioslogo::testing {
namespace {

bool HasVisibleText(const std::string& screen) {
  return screen.find_first_not_of(" \n") != std::string::npos;
}

TEST(TerminalSurfaceTest, ViewDrawsOnTheAlternateScreenAndLeavesTheTextBefore) {
  const std::optional<fs::path> tmux = pane::FindTmux();
  if (!tmux)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  ScratchDir dir;
  LogoRecipe recipe;
  recipe.placement = 0x0041;
  WriteBytes(dir / "logo.dat", BuildLogoData(recipe));
  std::string script = "printf 'text that stood there before\\n'\n'" + BiostoolBinary().string() +
                       "' view logo.dat BIOS.BIN\necho \"view ended with $?\"\nexec sleep 600\n";
  WriteBytes(dir / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));

  pane::TmuxSession server(*tmux, dir.path(), "sh ./run.sh");
  ASSERT_TRUE(server.started());

  ASSERT_TRUE(pane::Eventually([&] { return server.AlternateScreen(); }))
      << "the preview never switched to the alternate screen:\n"
      << server.Text();
  // The frame is drawn before the key is read.
  std::string shown;
  ASSERT_TRUE(pane::Eventually([&] {
    shown = server.Text();
    return HasVisibleText(shown);
  })) << "nothing was drawn on the alternate screen";
  EXPECT_EQ(shown.find("text that stood there before"), std::string::npos);

  server.SendKeys("x");
  std::string after;
  ASSERT_TRUE(pane::Eventually([&] {
    after = server.Text();
    return after.find("view ended with 0") != std::string::npos;
  })) << "the view did not end after the key:\n"
      << server.Text();
  EXPECT_FALSE(server.AlternateScreen());
  EXPECT_EQ(after.rfind("text that stood there before\n", 0), 0u) << after;
}

TEST(TerminalSurfaceTest, RendersAFrameForTheTerminalInTheEnvironment) {
  std::vector<uint8_t> rgb(640 * 480 * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;  // all red
  std::string text = terminal::RenderForTerminalAtCursor(rgb, 40, 12);
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(terminal::RenderForTerminalAtCursor({}, 40, 12).empty());
}

}  // namespace
}  // namespace bioslogo::testing
