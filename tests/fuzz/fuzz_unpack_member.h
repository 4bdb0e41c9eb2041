// One input of the member-reader fuzz target, shared with the regression replay: the input
// is an image with a member at offset 0, unpacked as the get and display runs unpack the
// logo member. Fatal stops end the run; nothing may crash or reach outside its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/run_end.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"

namespace bioslogo::fuzz {

// The uncompressed size is the header's own; members that would write more than this are
// skipped, only to keep each run short.
constexpr uint32_t kLargestUnpackOutput = 4u << 20;

// `image` and `output` are scratch file names; both are gone afterwards.
inline void FuzzUnpackMember(const uint8_t* data, size_t size, const std::string& image,
                             const std::string& output) {
  if (size >= 15 && ReadLe32(data + 11) > kLargestUnpackOutput) return;
  FILE* f = std::fopen(image.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    UnpackMember(image, 0, output);
  } catch (const RunEnded&) {
  }
  std::remove(output.c_str());
  std::remove(image.c_str());
}

}  // namespace bioslogo::fuzz
