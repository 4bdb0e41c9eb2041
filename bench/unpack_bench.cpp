// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking speed of the member reader on the 640 x 480 logo members of the reference data
// (../shared/corpus/lh5-encode/*640-*.member): the whole UnpackMember, header to content,
// over the member in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzh/member_reader.h"

namespace {

namespace fs = std::filesystem;

void UnpackBytes(benchmark::State& state, const fs::path& member) {
  std::ifstream in(member, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  size_t size = 0;
  for (auto _ : state) {
    auto unpacked = bioslogo::lzh::UnpackMember(bytes, 0);
    if (!unpacked) {
      state.SkipWithError("the member does not decode");
      return;
    }
    size = unpacked->data.size();
    benchmark::DoNotOptimize(unpacked->data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Registered before main runs, beside the packing benchmarks.
const bool kRegistered = [] {
  const fs::path corpus = fs::path(BIOSLOGO_SHARED_DIR) / "corpus/lh5-encode";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) return false;
  std::vector<fs::path> members;
  for (const auto& entry : fs::directory_iterator(corpus, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".member" && name.find("640-") != std::string::npos) {
      members.push_back(entry.path());
    }
  }
  std::sort(members.begin(), members.end());
  for (const fs::path& p : members) {
    benchmark::RegisterBenchmark(("Unpack/" + p.stem().string()).c_str(), [p](benchmark::State& s) {
      UnpackBytes(s, p);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
