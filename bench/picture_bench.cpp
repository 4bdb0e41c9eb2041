// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion speed of a bitmap into logo data with the message colours reserved (/a3):
// the reference bitmaps of ../shared/corpus/bmp when they are there, and a 640 x 480
// picture whose 256 colours are all used and all bright, so that the merge threshold has to
// climb a long way before colours merge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/logo_data.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kWithMessagesBottomRight = 0x0130;

void Convert(benchmark::State& state, const std::vector<uint8_t>& bitmap) {
  for (auto _ : state) {
    auto logo = bioslogo::picture::BuildLogoData(bitmap, false, kWithMessagesBottomRight);
    benchmark::DoNotOptimize(logo);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bitmap.size()));
}

// 640 x 480, 256 entries of brightness 38 to 57 rising with the index, every value used,
// none of them black, white or the message gray.
std::vector<uint8_t> BrightFullTable() {
  constexpr uint32_t kWidth = 640, kHeight = 480, kOffset = 54 + 1024;
  std::vector<uint8_t> b(kOffset + kWidth * kHeight, 0);
  bioslogo::core::BitmapHeader header;
  header.type = bioslogo::core::kBitmapSignature;
  header.off_bits = kOffset;
  header.info_size = bioslogo::core::kBitmapInfoHeaderBytes;
  header.width = kWidth;
  header.height = kHeight;
  header.planes = 1;
  header.bit_count = 8;
  (void)bioslogo::core::WriteBitmapHeader(b, header);  // b holds the headers whole
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(150 + i * 80 / 256);
    b[54 + 4 * i] = v;
    b[54 + 4 * i + 1] = static_cast<uint8_t>(v + 8);
    b[54 + 4 * i + 2] = v;
  }
  for (uint32_t p = 0; p < kWidth * kHeight; ++p)
    b[kOffset + p] = static_cast<uint8_t>(p * 7 % 256);
  return b;
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("BuildLogoData/a3/bright-full-table", Convert, BrightFullTable());
  const fs::path corpus = fs::path(BIOSLOGO_SHARED_DIR) / "corpus/bmp";
  for (const char* name : {"im_logo640.bmp", "pil_odd137_16.bmp"}) {
    std::ifstream in(corpus / name, std::ios::binary);
    if (!in) continue;
    const std::vector<uint8_t> bitmap{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    benchmark::RegisterBenchmark((std::string("BuildLogoData/a3/") + name).c_str(), Convert,
                                 bitmap);
  }
  return true;
}();

}  // namespace
