// Fuzz target: the bitmap check, the RLE8 expansion and the conversion into logo data, on
// any file, in a scratch directory of its own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/console.h"
#include "fuzz/fuzz_bitmap_check.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  bioslogo::fuzz::FuzzBitmapCheck(data, size);
  return 0;
}
