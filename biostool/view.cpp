// SPDX-License-Identifier: GPL-3.0-or-later
// biostool view INPUT: the logo of a BIOS image, or logo data, on the terminal as the
// classic display shows it; a key ends it.
#include <memory>
#include <optional>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "preview/logo_preview.h"
#include "terminal/terminal_surface.h"

namespace bioslogo::biostool {
namespace {

struct ViewArgs {
  std::string input;
  std::string name;
};

Exit RunView(const ViewArgs& args) {
  std::optional<engine::Bytes> bytes = ReadInput(args.input, InputKind::kImage);
  if (!bytes) return Exit::kFailure;
  // What cannot be drawn is told before the screen changes.
  std::optional<LogoToShow> logo =
      LogoToShowOf(args.name.empty() ? args.input : args.name, std::move(*bytes));
  if (!logo) return Exit::kFailure;
  std::unique_ptr<terminal::ConsoleScreen> screen = terminal::MakeConsoleSurface();
  const bool drawn = preview::DrawLogo(logo->data, *screen).ok();
  screen->ReadKey();
  screen->SetTextMode();  // back to the text that stood there before
  return ExitOf(!drawn);
}

}  // namespace

void AddViewCommand(Context& context) {
  auto args = std::make_shared<ViewArgs>();
  Context::Command& c =
      context.Add("view", "show the logo of a BIOS image or logo data in the terminal",
                  [args] { return RunView(*args); });
  c.app->add_option("INPUT", args->input, "a BIOS image, or logo data (a logo member unpacked)")
      ->required();
  c.app->add_option("NAME", args->name, "the name the messages give INPUT");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::biostool
