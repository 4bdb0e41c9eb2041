// Packing speed of the "-lh5-" encoder on the 640 x 480 logo inputs of the reference data
// (../shared/corpus/lh5-encode/*640-*.in); nothing is measured when they are absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "lzh/lh5_encoder.h"

namespace {

namespace fs = std::filesystem;

void PackFile(benchmark::State& state, const fs::path& input) {
  FILE* in = std::fopen(input.c_str(), "rb");
  FILE* out = std::tmpfile();
  FILE* quiet = std::fopen("/dev/null", "w");
  if (in == nullptr || out == nullptr || quiet == nullptr) {
    state.SkipWithError("cannot open the input or a scratch file");
    return;
  }
  bioslogo::SetConsoleStreams(quiet, quiet);  // the progress dots
  auto encoder = std::make_unique<bioslogo::Lh5Encoder>();
  const auto size = static_cast<int64_t>(fs::file_size(input));
  uint32_t packed = 0;
  for (auto _ : state) {
    std::rewind(in);
    std::rewind(out);
    encoder->counters = bioslogo::PackCounters{};
    bioslogo::Lh5Encode(*encoder, in, out);
    packed = encoder->counters.packed_size;
    benchmark::DoNotOptimize(packed);
  }
  bioslogo::ReleaseBlockWriter(encoder->blocks);
  bioslogo::SetConsoleStreams(nullptr, nullptr);
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["packed"] = static_cast<double>(packed);
  std::fclose(in);
  std::fclose(out);
  std::fclose(quiet);
}

void RegisterLogoInputs() {
  const fs::path corpus = fs::path(BIOSLOGO_SHARED_DIR) / "corpus/lh5-encode";
  std::error_code ec;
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
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& p : inputs) {
    benchmark::RegisterBenchmark(("Pack/" + p.stem().string()).c_str(), [p](benchmark::State& s) {
      PackFile(s, p);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterLogoInputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
