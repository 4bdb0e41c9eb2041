// One input of the module-walk fuzz target, shared with the regression replay: the walk in
// read and in insertion mode on arbitrary image bytes. The results must describe the bytes
// truthfully: logo_pos and the room lie inside the image, and the working copy is the image
// with exactly the old logo record wiped. Runs in the current directory, which it leaves as
// it found it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bios/module_chain.h"
#include "app/file_util.h"
#include "app/run_end.h"
#include "app/temp_files.h"

namespace bioslogo::fuzz {

constexpr const char* kWalkImage = "image.bin";

inline void WalkCheck(bool ok) {
  if (!ok) __builtin_trap();
}

inline std::vector<uint8_t> WalkReadFile(const std::string& name) {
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

inline WalkResult RunFuzzWalk(const std::string& work_name, bool& ended) {
  WalkResult result;
  ended = false;
  FilePtr image(std::fopen(kWalkImage, "rb"));
  WalkCheck(image != nullptr);
  try {
    WalkModulesInto(image.get(), WalkNames{kWalkImage, work_name, "bioslogo"}, result);
  } catch (const RunEnded&) {
    ended = true;
  }
  return result;
}

inline void FuzzModuleWalk(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(kWalkImage, "wb");
  WalkCheck(f != nullptr);
  WalkCheck(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
  const std::vector<uint8_t> image(data, data + size);

  bool ended = false;
  WalkResult read = RunFuzzWalk("", ended);
  WalkCheck(!ended);
  if (!read.walk_header_error) {
    WalkCheck(read.logo_pos < size);
    WalkCheck(read.walk_no_logo != read.logo_found);
  }

  std::string work_name = MakeTempName();
  WalkResult insert = RunFuzzWalk(work_name, ended);
  WalkCheck(insert.walk_header_error == read.walk_header_error);
  WalkCheck(insert.walk_resynced == read.walk_resynced);
  if (ended) {
    WalkCheck(insert.logo_not_last && read.logo_found && insert.logo_pos == read.logo_pos);
  } else if (!insert.walk_header_error) {
    WalkCheck(insert.logo_pos == read.logo_pos);
    std::vector<uint8_t> work = WalkReadFile(work_name);
    WalkCheck(work.size() == image.size());
    uint64_t wiped_end = uint64_t{insert.logo_pos} + insert.old_logo_len;
    WalkCheck(wiped_end <= size);
    for (size_t i = 0; i < size; ++i) {
      bool wiped = i >= insert.logo_pos && i < wiped_end;
      WalkCheck(work[i] == (wiped ? 0xFF : image[i]));
    }
    uint64_t room_end = uint64_t{insert.logo_pos} + insert.room;
    WalkCheck(room_end <= size);
    for (uint64_t i = insert.logo_pos; i < room_end; ++i) WalkCheck(work[i] == 0xFF);
    WalkCheck(room_end == size || work[room_end] != 0xFF);
  }
  RemoveTempFile(work_name);
  EndOfRunCleanup();
  std::remove(kWalkImage);
}

}  // namespace bioslogo::fuzz
