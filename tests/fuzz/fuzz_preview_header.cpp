// libFuzzer target: the preview over arbitrary logo data on a memory screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console.h"
#include "fuzz/fuzz_preview_header.h"

namespace {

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
  bioslogo::SetConsoleStreams(Silence(), Silence());
  bioslogo::fuzz::FuzzPreviewHeader(data, size, name);
  bioslogo::SetConsoleStreams(nullptr, nullptr);
  return 0;
}
