// libFuzzer target: the input is an image with a member at offset 0, unpacked as the get and
// display runs unpack the logo member. Fatal stops end the run; nothing may crash or reach
// outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/console.h"
#include "driver/run_end.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"

namespace {

// The uncompressed size is the header's own; members that would write more than this are
// skipped, only to keep each run short.
constexpr uint32_t kLargestOutput = 4u << 20;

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
  if (size >= 15 && bioslogo::ReadLe32(data + 11) > kLargestOutput) return 0;
  FILE* f = std::fopen(g_image.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    bioslogo::UnpackMember(g_image, 0, g_output);
  } catch (const bioslogo::RunEnded&) {
  }
  std::remove(g_output.c_str());
  std::remove(g_image.c_str());
  return 0;
}
