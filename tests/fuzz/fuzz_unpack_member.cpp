// libFuzzer target: the input is an image with a member at offset 0, unpacked as the get and
// display runs unpack the logo member. Fatal stops end the run; nothing may crash or reach
// outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console.h"
#include "fuzz/fuzz_unpack_member.h"

namespace {

std::string g_image;
std::string g_output;
FILE* g_null = nullptr;

void Prepare() {
  const char* dir = std::getenv("TMPDIR");
  std::string base =
      std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_unpack_" + std::to_string(getpid());
  g_image = base + ".img";
  g_output = base + ".out";
  g_null = std::fopen("/dev/null", "w");
  bioslogo::SetConsoleStreams(g_null, g_null);
  std::atexit([] {
    std::remove(g_image.c_str());
    std::remove(g_output.c_str());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_null == nullptr) Prepare();
  bioslogo::fuzz::FuzzUnpackMember(data, size, g_image, g_output);
  return 0;
}
