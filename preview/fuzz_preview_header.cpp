// libFuzzer target: the preview over arbitrary logo data on a memory screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/console.h"
#include "driver/run_end.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"

namespace {

// The preview takes a file name, so one temporary file is made on the first call and reused for
// each input. The name is kept in a static because the exit handler, a lambda without captures,
// still needs it to unlink the file.
std::string LogoFile() {
  static std::string name = [] {
    char pattern[] = "/tmp/fuzz_preview_XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    static std::string kept = pattern;
    std::atexit([] { unlink(kept.c_str()); });
    return kept;
  }();
  return name;
}

FILE* Silence() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = LogoFile();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) std::abort();
  // An empty input skips the write and leaves the file truncated to nothing by the "wb" open.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  bioslogo::SetConsoleStreams(Silence(), Silence());
  bioslogo::MemorySurface screen;
  // The last byte chooses the granularity the screen reports and whether Esc is pressed.
  uint8_t choice = size > 0 ? data[size - 1] : 0;
  // The low three bits index these eight values: a last byte of 0x0B picks granularity 0 and,
  // through bit 3, Esc.
  const uint16_t granularities[] = {64, 4, 16, 0, 1, 32, 8, 0xFFFF};
  screen.SetGranularity(granularities[choice & 7]);
  screen.ScriptKeys({(choice & 8) != 0 ? bioslogo::kEscKey : 'x'});
  bool not_shown = false;
  try {
    // RunEnded counts as an ordinary end of the preview, not as a finding.
    bioslogo::PreviewLogo(screen, name, "FUZZ.BIN", (choice & 16) != 0, not_shown);
  } catch (const bioslogo::RunEnded&) {
  }
  bioslogo::SetConsoleStreams(nullptr, nullptr);
  return 0;
}
