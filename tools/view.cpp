// SPDX-License-Identifier: GPL-3.0-or-later
// biostool view: the preview of logo data on the terminal, as the display run shows it.
#include <memory>
#include <string>

#include "bioslogo/logo_display.h"
#include "terminal/console.h"
#include "terminal/terminal_surface.h"
#include "tools/command.h"

namespace bioslogo::tools {
namespace {

struct ViewArgs {
  std::string logo_data;
  std::string name;
};

Exit RunView(const ViewArgs& args) {
  std::unique_ptr<app::ConsoleScreen> screen = app::MakeConsoleSurface();
  const app::ShowOutcome outcome =
      app::ShowLogo(*screen, args.logo_data, args.name.empty() ? args.logo_data : args.name, false);
  app::RestoreTextMode();
  return ExitOf(outcome == app::kShowEndsRun);
}

}  // namespace

void AddViewCommand(Context& context) {
  auto args = std::make_shared<ViewArgs>();
  Context::Command& c =
      context.Add("view", "show logo data in the terminal", [args] { return RunView(*args); });
  c.app->add_option("LOGO_DATA", args->logo_data, "the logo data")->required();
  c.app->add_option("NAME", args->name, "the name the messages give the logo data");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::tools
