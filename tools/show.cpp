// SPDX-License-Identifier: GPL-3.0-or-later
// biostool show IMAGE...: the logo of each image drawn in the terminal, with a caption.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "files/file_util.h"
#include "terminal/terminal_surface.h"
#include "tools/command.h"
#include "tools/modern.h"

namespace bioslogo::tools {
namespace {

using core::ErrorCode;

// Goes on to the remaining images after one has failed, so each is still read, inspected and
// rendered as far as it will go.
Exit RunShow(const std::vector<std::string>& images) {
  // Every image is read and drawn before anything is shown: a failure shows nothing.
  std::vector<std::string> drawn;
  // A later failure overwrites this code; a later success leaves it alone.
  Exit code = Exit::kSuccess;
  int columns = 80;
  int rows = 24;
  struct winsize size;
  // A window of 3 rows leaves 1 for the drawing; one of 2 or fewer keeps the 80 by 24 above, as
  // does output that is not a terminal.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 2) {
    columns = size.ws_col;
    rows = size.ws_row - 2;
  }
  for (const std::string& name : images) {
    files::InputFile input;
    if (!ReadImage(name, input)) {
      code = Exit::kFailure;
      continue;
    }
    const engine::Bytes* image = &input.bytes();
    core::Result<engine::ImageFacts> facts = engine::InspectImage(*image);
    if (!facts) {
      code = Fail(name, facts.error());
      continue;
    }
    // An image without a logo is a failure here, so it keeps the other images from being shown
    // too.
    if (!facts->has_logo) {
      code = Fail(name, core::ErrorText(ErrorCode::kNoLogo));
      continue;
    }
    core::Result<engine::Frame> frame = engine::RenderImageLogo(*image);
    if (!frame) {
      code = Fail(name, frame.error());
      continue;
    }
    // Only the text is skipped after an earlier failure: the rendering above runs first, as it can
    // find a failure in this image as well.
    if (code != Exit::kSuccess) continue;
    std::string caption = Shown(name) + ": ";
    if (facts->picture) {
      const engine::PictureFacts& p = *facts->picture;
      caption += std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                 std::to_string(p.colours) + " colours, " + PlacementText(p.placement_word);
    } else {
      caption += "a logo that cannot be shown";
    }
    drawn.push_back(app::RenderForTerminal(FrameRgb(*frame), columns, rows) + "\n" + caption +
                    "\n");
  }
  if (code != Exit::kSuccess) return code;
  for (const std::string& text : drawn) std::fwrite(text.data(), 1, text.size(), stdout);
  return Exit::kSuccess;
}

}  // namespace

void AddShowCommand(Context& context) {
  // The parser fills this list after the function has returned; the callback's copy of the pointer
  // keeps it alive until then.
  auto images = std::make_shared<std::vector<std::string>>();
  Context::Command& c = context.Add("show", "show the logo of each IMAGE in the terminal",
                                    [images] { return RunShow(*images); });
  c.app->add_option("IMAGE", *images, "BIOS images")->required();
}

}  // namespace bioslogo::tools
