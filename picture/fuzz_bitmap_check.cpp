// Fuzz target: the bitmap check, the RLE8 expansion and the conversion into logo data, on
// any file. The first input byte also chooses /s, /n and the /a code of the conversion.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/run_end.h"
#include "driver/temp_files.h"
#include "lzh/header.h"
#include "picture/bitmap_file.h"
#include "picture/bitmap_layout.h"
#include "picture/logo_data.h"

namespace {

// A scratch directory as the working directory, and a silent console, for the whole run.
bool Prepare() {
  char dir[] = "/tmp/bioslogo-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) std::abort();
  bioslogo::SetConsoleStreams(null, null);
  return true;
}

int EntriesInWorkingDirectory() {
  DIR* d = opendir(".");
  if (d == nullptr) std::abort();
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) ++n;
  }
  closedir(d);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool gray = (choice & 1) != 0;
  const uint16_t placement = (choice & 2) != 0 ? 0x0130 : 0x0120;

  FILE* f = std::fopen("in.bmp", "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

  bioslogo::RunOptions options;
  options.s = gray;
  options.n = (choice & 4) != 0;
  try {
    std::string logo = bioslogo::CheckBitmap("in.bmp", options);
    bioslogo::RemoveTempFile(logo);
  } catch (const bioslogo::RunEnded&) {
  }
  // Accepted or not, the check leaves nothing of its own behind.
  if (EntriesInWorkingDirectory() != 1) std::abort();

  std::vector<uint8_t> bitmap(data, data + size);
  if (bitmap.size() >= 54 && bioslogo::ReadLe32(bitmap.data() + 30) != 0) {
    std::optional<std::vector<uint8_t>> copy = bioslogo::ExpandRle8Data(bitmap);
    if (copy) bitmap = std::move(*copy);
  }
  std::vector<uint8_t> logo;
  if (bioslogo::BuildLogoData(bitmap, gray, placement, logo) ==
      bioslogo::LogoConversion::kConverted) {
    std::optional<bioslogo::BitmapLayout> layout = bioslogo::ReadBitmapLayout(logo);
    if (!layout || logo.size() != bioslogo::PictureEnd(*layout)) std::abort();
  }
  bioslogo::EndOfRunCleanup();
  std::remove("in.bmp");
  return 0;
}
