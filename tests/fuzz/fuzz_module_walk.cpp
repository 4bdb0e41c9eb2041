// Fuzz target: the module walk in read and in insertion mode on arbitrary image bytes, in a
// scratch directory of its own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_module_walk.h"
#include "app/console.h"
#include "app/temp_files.h"

namespace {

char g_directory[] = "/tmp/bioslogo-fuzz-walk-XXXXXX";

// The run's files and the scratch directory go when the fuzzer stops.
void RemoveScratch() {
  bioslogo::EndOfRunCleanup();
  std::remove(bioslogo::fuzz::kWalkImage);
  if (chdir("/") == 0) rmdir(g_directory);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(g_directory) == nullptr || chdir(g_directory) != 0) std::abort();
  std::atexit(RemoveScratch);
  FILE* quiet = std::fopen("/dev/null", "w");
  bioslogo::SetConsoleStreams(quiet, quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bioslogo::fuzz::FuzzModuleWalk(data, size);
  return 0;
}
