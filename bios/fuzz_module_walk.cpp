// Fuzz target: the module walk in read and in insertion mode on arbitrary image bytes. The
// results must describe the bytes truthfully: logo_pos and the room lie inside the image,
// and the working copy is the image with exactly the old logo record wiped.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/module_chain.h"
#include "driver/console.h"
#include "driver/file_util.h"
#include "driver/run_end.h"
#include "driver/temp_files.h"

namespace {

using namespace bioslogo;

constexpr const char* kImage = "image.bin";

// A trap, unlike assert, stays active under NDEBUG and stops the fuzzer on the failing input.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A file that cannot be opened reads as empty; the caller's size check notices this unless the
// image is empty too.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

// The walk fills `result` by reference, so what it stored before throwing RunEnded survives and
// can still be checked; `ended` tells the two outcomes apart.
WalkResult RunWalk(const std::string& work_name, bool& ended) {
  WalkResult result;
  ended = false;
  FilePtr image(std::fopen(kImage, "rb"));
  Check(image != nullptr);
  try {
    WalkModulesInto(image.get(), WalkNames{kImage, work_name, "bioslogo"}, result);
  } catch (const RunEnded&) {
    ended = true;
  }
  return result;
}

// A writable array, because mkdtemp replaces the X's in place; RemoveScratch needs the final name.
char g_directory[] = "/tmp/bioslogo-fuzz-walk-XXXXXX";

// The run's files and the scratch directory go when the fuzzer stops.
void RemoveScratch() {
  EndOfRunCleanup();
  std::remove(kImage);
  // rmdir removes only an empty directory, so the files have to go first.
  if (chdir("/") == 0) rmdir(g_directory);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(g_directory) == nullptr || chdir(g_directory) != 0) std::abort();
  std::atexit(RemoveScratch);
  FILE* quiet = std::fopen("/dev/null", "w");
  SetConsoleStreams(quiet, quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(kImage, "wb");
  Check(f != nullptr);
  Check(std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
  const std::vector<uint8_t> image(data, data + size);

  bool ended = false;
  WalkResult read = RunWalk("", ended);
  // The read walk must return normally on every input; its result is the baseline for the
  // insertion walk.
  Check(!ended);
  if (!read.walk_header_error) {
    Check(read.logo_pos < size);
    // Exactly one of the two flags may be set.
    Check(read.walk_no_logo != read.logo_found);
  }

  std::string work_name = MakeTempName();
  WalkResult insert = RunWalk(work_name, ended);
  Check(insert.walk_header_error == read.walk_header_error);
  Check(insert.walk_resynced == read.walk_resynced);
  // The insertion walk may end the run only over a logo that is not last, and the read walk must
  // have found that logo at the same place.
  if (ended) {
    Check(insert.logo_not_last && read.logo_found && insert.logo_pos == read.logo_pos);
  } else if (!insert.walk_header_error) {
    Check(insert.logo_pos == read.logo_pos);
    std::vector<uint8_t> work = ReadFile(work_name);
    Check(work.size() == image.size());
    // Added in 64 bits so that the sum cannot wrap and slip past the bound.
    uint64_t wiped_end = uint64_t{insert.logo_pos} + insert.old_logo_len;
    Check(wiped_end <= size);
    for (size_t i = 0; i < size; ++i) {
      // With logo_pos 100 and old_logo_len 20, bytes 100 to 119 must be 0xFF and all others
      // unchanged.
      bool wiped = i >= insert.logo_pos && i < wiped_end;
      Check(work[i] == (wiped ? 0xFF : image[i]));
    }
    uint64_t room_end = uint64_t{insert.logo_pos} + insert.room;
    Check(room_end <= size);
    for (uint64_t i = insert.logo_pos; i < room_end; ++i) Check(work[i] == 0xFF);
    // The room must also be as long as possible, ending at the image's end or at a byte other than
    // 0xFF.
    Check(room_end == size || work[room_end] != 0xFF);
  }
  RemoveTempFile(work_name);
  EndOfRunCleanup();
  std::remove(kImage);
  return 0;
}
