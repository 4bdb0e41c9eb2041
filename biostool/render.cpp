// SPDX-License-Identifier: GPL-3.0-or-later
// biostool render INPUT OUT.png: the final screen of a logo as a PNG picture. INPUT is a BIOS
// image (its logo drawn as the board shows it) or logo data (a logo member unpacked); the
// two give the same pixels.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "core/format.h"
#include "png/png_writer.h"

namespace bioslogo::biostool {
namespace {

struct RenderArgs {
  std::string input;
  std::string png_name;
  std::string name;
  bool force = false;
};

Exit RunRender(const RenderArgs& args) {
  const std::string& name = args.name.empty() ? args.input : args.name;
  if (OutputIsAnInput(args.png_name, args.input) || KeepsExisting(args.png_name, args.force)) {
    return Exit::kFailure;
  }
  std::optional<engine::Bytes> bytes = ReadInput(args.input, InputKind::kImage);
  if (!bytes) return Exit::kFailure;
  std::optional<LogoToShow> logo = LogoToShowOf(name, std::move(*bytes));
  if (!logo) return Exit::kFailure;
  core::Result<std::vector<uint8_t>> png =
      png::EncodeRgb(FrameRgb(logo->frame), core::kScreenWidth, core::kScreenHeight);
  if (!png) return Fail(args.png_name, "the screen cannot be written as a PNG picture");
  return WriteOut(args.png_name, *png, nullptr, args.force);
}

}  // namespace

void AddRenderCommand(Context& context) {
  auto args = std::make_shared<RenderArgs>();
  Context::Command& c =
      context.Add("render", "draw the logo of a BIOS image or logo data as the screen shows it",
                  [args] { return RunRender(*args); });
  c.app->add_option("INPUT", args->input, "a BIOS image, or logo data (a logo member unpacked)")
      ->required();
  c.app->add_option("OUT.png", args->png_name, "the PNG to write")->required();
  c.app->add_option("NAME", args->name, "the name the messages give INPUT");
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::biostool
