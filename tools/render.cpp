// SPDX-License-Identifier: GPL-3.0-or-later
// biostool render: the preview of logo data as a PNG picture of the final screen.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bioslogo/logo_display.h"
#include "bioslogo/logo_files.h"
#include "bioslogo/messages.h"
#include "bioslogo/run_files.h"
#include "core/format.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "png/png_writer.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"
#include "terminal/console.h"
#include "tools/command.h"
#include "tools/modern.h"

namespace bioslogo::tools {
namespace {

// Writes the 640 x 480 RGB frame as a PNG file.
bool WritePng(const std::string& name, const std::vector<uint8_t>& rgb) {
  core::Result<std::vector<uint8_t>> png =
      png::EncodeRgb(rgb, core::kScreenWidth, core::kScreenHeight);
  if (!png) return false;
  files::FilePtr file(std::fopen(name.c_str(), "wb"));
  if (!file) return false;
  // A short write is only remembered here, so that the file still gets closed on the next line
  // before the failure is returned.
  const bool written = std::fwrite(png->data(), 1, png->size(), file.get()) == png->size();
  // release() takes the handle away from the FilePtr, which would otherwise close it a second
  // time. fclose stands first in the condition so that it runs even after a short write; its
  // result counts because buffered bytes may reach the disk, and fail there, only at the close.
  return std::fclose(file.release()) == 0 && written;
}

struct RenderArgs {
  std::string logo_data;
  std::string png_name;
  std::string name;
  bool force = false;
};

// The frame is drawn in memory first, then encoded into a temporary file, and only a complete PNG
// is moved to the output name. A failure before that last step leaves an existing output as it
// was.
Exit RunRender(const RenderArgs& args) {
  const std::string& png_name = args.png_name;
  const std::string& name = args.name.empty() ? args.logo_data : args.name;
  if (OutputIsAnInput(png_name, args.logo_data) || KeepsExisting(png_name, args.force)) {
    return Exit::kFailure;
  }

  // The frame that the display run shows.
  std::optional<std::vector<uint8_t>> data = app::LoadLogoData(args.logo_data);
  if (!data) {
    app::Print("\n");
    return Exit::kFailure;
  }
  preview::MemorySurface screen;
  core::Result<preview::DrawnLogo> drawn = preview::DrawLogo(*data, screen);
  if (!drawn) {
    if (drawn.error().code == core::ErrorCode::kNoVesa) {
      app::PrintNoVesa();
      app::Print("\n");
    } else {
      app::PrintLogoNotShown(drawn.error(), name);
    }
    return Exit::kFailure;
  }

  // The temporary name is asked for only after the drawing has succeeded, so the failure returns
  // above have no file to remove.
  app::RunStep<std::string> named = app::NewTempName();
  if (!named) return ExitOf(named.stop());
  const std::string temp = *named;
  if (!WritePng(temp, preview::FrameAsRgb(screen))) {
    // A failed write can leave a partial file behind. The message names the requested output,
    // since the user never gave the temporary name.
    files::RemoveTempFile(temp);
    app::Print("Can't write %s\n", png_name.c_str());
    return Exit::kFailure;
  }
  return ExitOf(!PutFileInPlace(png_name, temp, args.force));
}

}  // namespace

void AddRenderCommand(Context& context) {
  // The options store into this object while the command line is parsed, after this function has
  // returned; the copy held by the callback keeps it alive until then.
  auto args = std::make_shared<RenderArgs>();
  Context::Command& c = context.Add("render", "draw logo data as the screen shows it, into a PNG",
                                    [args] { return RunRender(*args); });
  c.app->add_option("LOGO_DATA", args->logo_data, "the logo data")->required();
  c.app->add_option("OUT.png", args->png_name, "the PNG to write")->required();
  c.app->add_option("NAME", args->name, "the name the messages give the logo data");
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::tools
