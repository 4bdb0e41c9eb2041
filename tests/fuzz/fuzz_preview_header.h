// One input of the preview fuzz target, shared with the regression replay: the preview over
// arbitrary logo data on a memory screen. The last byte chooses the granularity the screen
// reports, whether Esc is pressed and whether the waits are timed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console.h"
#include "app/run_end.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"

namespace bioslogo::fuzz {

// `logo_file` is a scratch file name that the logo data is written to.
inline void FuzzPreviewHeader(const uint8_t* data, size_t size, const std::string& logo_file) {
  FILE* f = std::fopen(logo_file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  MemorySurface screen;
  uint8_t choice = size > 0 ? data[size - 1] : 0;
  const uint16_t granularities[] = {64, 4, 16, 0, 1, 32, 8, 0xFFFF};
  screen.SetGranularity(granularities[choice & 7]);
  screen.ScriptKeys({(choice & 8) != 0 ? kEscKey : 'x'});
  bool not_shown = false;
  try {
    PreviewLogo(screen, logo_file, "FUZZ.BIN", (choice & 16) != 0, not_shown);
  } catch (const RunEnded&) {
  }
}

}  // namespace bioslogo::fuzz
