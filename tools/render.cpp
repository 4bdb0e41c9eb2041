// biostool render: the preview of logo data as a PNG picture of the final screen.
// biostool view: the preview of logo data on the terminal, as the display run shows it.
#include <png.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/file_util.h"
#include "app/logo_display.h"
#include "app/logo_files.h"
#include "app/messages.h"
#include "app/temp_files.h"
#include "app/terminal_surface.h"
#include "core/format.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"
#include "tools/biostool.h"
#include "tools/modern.h"

namespace bioslogo {
namespace {

// Writes the 640 x 480 RGB frame as a PNG file.
bool WritePng(const std::string& name, const std::vector<uint8_t>& rgb) {
  FilePtr file(std::fopen(name.c_str(), "wb"));
  if (!file) return false;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = core::kScreenWidth;
  image.height = core::kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file.get(), 0, rgb.data(), core::kScreenWidth * 3,
                                          nullptr) != 0;
  png_image_free(&image);
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

int BiostoolRender(int argc, char** argv, bool force) {
  if (argc < 2 || argc > 3) return -1;
  std::string logo_data = argv[0];
  std::string png_name = argv[1];
  std::string name = argc == 3 ? argv[2] : logo_data;
  if (tools::KeepsExisting(png_name, force)) return 1;

  // The frame that the display run shows.
  std::optional<std::vector<uint8_t>> data = app::LoadLogoData(logo_data);
  if (!data) {
    Print("\n");
    return 1;
  }
  preview::MemorySurface screen;
  core::Result<preview::DrawnLogo> drawn = preview::DrawLogo(*data, screen);
  if (!drawn) {
    if (drawn.error().code == core::ErrorCode::kNoVesa) {
      app::PrintNoVesa();
      Print("\n");
    } else {
      app::PrintLogoNotShown(drawn.error(), name);
    }
    return 1;
  }

  std::string temp = MakeTempName();
  if (!WritePng(temp, preview::FrameAsRgb(screen))) {
    RemoveTempFile(temp);
    Print("Can't write %s\n", png_name.c_str());
    return 1;
  }
  return ReplaceFile(png_name, temp) ? 0 : 1;
}

int BiostoolView(int argc, char** argv) {
  if (argc < 1 || argc > 2) return -1;
  std::string logo_data = argv[0];
  std::string name = argc == 2 ? argv[1] : logo_data;

  std::unique_ptr<app::ConsoleScreen> screen = app::MakeConsoleSurface();
  bool not_shown = false;
  int result = app::ShowLogo(*screen, logo_data, name, false, not_shown);
  RestoreTextMode();
  return result;
}

}  // namespace bioslogo
