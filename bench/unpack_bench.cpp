// Unpacking speed of the member reader on the 640 x 480 logo members of the reference data
// (../shared/corpus/lh5-encode/*640-*.member): the whole UnpackMember, header to output file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh/member_reader.h"

namespace {

namespace fs = std::filesystem;

void UnpackFile(benchmark::State& state, const fs::path& member) {
  const std::string output =
      (fs::temp_directory_path() / ("bioslogo-bench-" + std::to_string(getpid()))).string();
  for (auto _ : state) {
    bioslogo::UnpackMember(member.string(), 0, output);
  }
  std::error_code ec;
  const auto size = static_cast<int64_t>(fs::file_size(output, ec));
  fs::remove(output, ec);
  state.SetBytesProcessed(state.iterations() * size);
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
      UnpackFile(s, p);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
