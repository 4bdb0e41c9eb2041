// SPDX-License-Identifier: GPL-3.0-or-later
// biostool show IMAGE...: the logo of each image drawn in the terminal, one below the other,
// each with its caption. An image that cannot be shown is told on standard error in its turn,
// the others are still drawn, and the command then ends with exit code 1.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "engine/engine.h"
#include "engine/plain_words.h"
#include "files/file_util.h"
#include "terminal/terminal_surface.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

// Fewer rows than this, and a logo is no longer readable.
constexpr int kReadableRows = 12;

// One image's turn: its screen and caption, or why it cannot be shown.
struct Turn {
  std::string name;
  std::optional<engine::Frame> frame;
  std::string caption;  // with a frame
  std::string reason;   // without one
};

Turn TurnOf(const std::string& name) {
  Turn turn{name, std::nullopt, {}, {}};
  files::InputFile input;
  if (core::Status read = input.Read(name, files::kMaxImageFileBytes, false); !read) {
    turn.reason = ReadFailureWords(core::About(core::Subject::kImage, read.error()));
    return turn;
  }
  const engine::Bytes& image = input.bytes();
  core::Result<engine::ImageFacts> facts = engine::InspectImage(image);
  if (!facts) {
    turn.reason = engine::PlainReason(facts.error());
    return turn;
  }
  if (!facts->has_logo) {
    turn.reason = core::ErrorText(ErrorCode::kNoLogo);
    return turn;
  }
  core::Result<engine::Frame> frame = engine::RenderImageLogo(image);
  if (!frame) {
    turn.reason = NotShownReason(frame.error());
    return turn;
  }
  turn.frame = std::move(*frame);
  turn.caption = Shown(name) + ": ";
  if (facts->picture) {
    const engine::PictureFacts& p = *facts->picture;
    turn.caption += std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                    std::to_string(p.colours) + " colours, " + PlacementText(p.placement_word);
  } else {
    turn.caption += "a logo that cannot be shown";
  }
  return turn;
}

Exit RunShow(const std::vector<std::string>& images) {
  int columns = 80;
  int rows = 24;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 2) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  std::vector<Turn> turns;
  for (const std::string& name : images) turns.push_back(TurnOf(name));
  const int drawn = static_cast<int>(
      std::count_if(turns.begin(), turns.end(), [](const Turn& t) { return t.frame.has_value(); }));
  // The pictures share the screen, a caption under each and a line for the prompt; where
  // they do not fit, each keeps a readable size and the terminal scrolls.
  const int most = std::max(1, rows - 2);
  const int each =
      std::min(most, std::max((rows - 1) / std::max(drawn, 1) - 1, std::min(kReadableRows, most)));
  Exit code = Exit::kSuccess;
  for (const Turn& turn : turns) {
    if (!turn.frame) {
      std::fflush(stdout);
      code = Fail(turn.name, turn.reason);
      continue;
    }
    const std::string text =
        terminal::RenderForTerminalAtCursor(FrameRgb(*turn.frame), columns, each) + turn.caption +
        "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return code;
}

}  // namespace

void AddShowCommand(Context& context) {
  auto images = std::make_shared<std::vector<std::string>>();
  Context::Command& c = context.Add("show", "show the logo of each IMAGE in the terminal",
                                    [images] { return RunShow(*images); });
  c.app->add_option("IMAGE", *images, "BIOS images")->required();
}

}  // namespace bioslogo::biostool
