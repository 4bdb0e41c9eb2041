// SPDX-License-Identifier: GPL-3.0-or-later
// Packing speed of the "-lh5-" encoder on the 640 x 480 logo inputs of the reference data
// (../shared/corpus/lh5-encode/*640-*.in); nothing is measured when they are absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lzh/lh5_encoder.h"

namespace {

namespace fs = std::filesystem;

void PackFile(benchmark::State& state, const fs::path& input_path) {
  std::ifstream in(input_path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::vector<uint8_t> output(input.size());
  // One encoder serves all iterations, so its allocation stays out of the timing.
  auto encoder = std::make_unique<bioslogo::lzh::Lh5Encoder>();
  uint32_t packed = 0;
  for (auto _ : state) {
    if (!bioslogo::lzh::Lh5Encode(*encoder, input, output)) {
      state.SkipWithError("no item buffer");
      return;
    }
    packed = encoder->counters.packed_size;
    // Keeps the compiler from discarding the result as unused.
    benchmark::DoNotOptimize(packed);
  }
  bioslogo::lzh::ReleaseBlockWriter(encoder->blocks);
  // The rate counts unpacked input: 100 iterations over 307200 bytes report 30720000 bytes
  // processed.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["packed"] = static_cast<double>(packed);
}

void RegisterLogoInputs() {
  const fs::path corpus = fs::path(BIOSLOGO_SHARED_DIR) / "corpus/lh5-encode";
  std::error_code ec;
  // With the error code, a missing directory yields false instead of an exception, and the program
  // goes on with nothing registered.
  if (!fs::is_directory(corpus, ec)) {
    std::fprintf(stderr, "%s is absent: no logo inputs to pack\n", corpus.c_str());
    return;
  }
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(corpus, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".in" && name.find("640-") != std::string::npos) {
      inputs.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting keeps the benchmarks in the same order from run to
  // run.
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& p : inputs) {
    // The path is captured by value because the benchmark runs after this function has returned
    // and `inputs` is gone.
    benchmark::RegisterBenchmark(("Pack/" + p.stem().string()).c_str(), [p](benchmark::State& s) {
      PackFile(s, p);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

// Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
// then. Initialize goes first to take the library's own flags out of argv.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterLogoInputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
