// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/biostool_fixture.h"

#include "convert/bitmap_writer.h"
#include "support/bios_image.h"

namespace bioslogo::testing {
namespace {

// Supplies images and bitmaps to tests that run biostool as a separate process. The sample pair is
// made by the tool itself on first use and then kept in memory, while the other pictures are
// computed here. ChainEnd walks an image member by member, and WithRoom builds on it to limit the
// free space.
struct SampleFiles {
  Bytes image;
  Bytes bitmap;
};

const SampleFiles& Sample() {
  // The static is initialised once, on the first call. Both files are read into memory there,
  // because the scratch directory exists only inside the lambda.
  static const SampleFiles files = [] {
    ScratchDir dir;
    ProcessResult made = RunBiostool({"sample", "sample.bin", "sample.bmp"}, dir.path());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return SampleFiles{ReadBytes(dir / "sample.bin"), ReadBytes(dir / "sample.bmp")};
  }();
  return files;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

}  // namespace

ProcessResult RunBiostool(const std::vector<std::string>& args, const fs::path& cwd) {
  ProcessOptions o;
  o.cwd = cwd;
  return RunProcess(BiostoolBinary(), args, o);
}

const Bytes& SampleImage() {
  return Sample().image;
}

const Bytes& SampleBitmap() {
  return Sample().bitmap;
}

uint32_t ChainEnd(const Bytes& image) {
  size_t at = 0;
  // A header needs 22 bytes to be read, and 0xFF in place of its size byte ends the chain.
  while (at + 22 <= image.size() && image[at] != 0xFF) {
    // A header: its size byte, checksum, method, packed size at 7; the load address at 15.
    const bool system =
        image[at + 15] == 0 && image[at + 16] == 0 && image[at + 17] == 0 && image[at + 18] == 0x50;
    // The size byte does not count itself and the checksum, hence the 2. A member loaded at
    // 5000:0000 has two trailer bytes, others one: size byte 35 and 300 packed bytes advance by 35
    // + 2 + 300 + 2 = 339.
    at += size_t{image[at]} + 2 + Le32(image, at + 7) + (system ? 2 : 1);
  }
  return static_cast<uint32_t>(at);
}

Bytes WithRoom(Bytes image, uint32_t room) {
  // `at` throws when the room reaches past the image.
  image.at(ChainEnd(image) + room) = 0x00;
  return image;
}

Bytes LogoNotLastImage() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 300, 2);
  b.Logo(500);
  b.Member("LATE.ROM", 0xE800, 0x0000, 10);
  b.Fill(2000, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

TestBitmap SmoothBitmap(uint32_t w, uint32_t h) {
  TestBitmap t;
  t.Colours(PlainColours(256));
  t.Picture(w, h,
            [](uint32_t x, uint32_t line) { return static_cast<uint8_t>(x / 16 + line / 16); });
  return t;
}

TestBitmap NoiseBitmap(uint32_t w, uint32_t h) {
  TestBitmap t = PlainBitmap(w, h);
  // A fixed seed gives the same noise in each run. The top byte is used because the low bits of
  // such a generator repeat quickly.
  uint32_t state = 2024;
  for (uint8_t& c : t.palette) {
    state = state * 1103515245u + 12345u;
    c = static_cast<uint8_t>(state >> 24);
  }
  for (uint8_t& p : t.pixels) {
    state = state * 1103515245u + 12345u;
    p = static_cast<uint8_t>(state >> 24);
  }
  return t;
}

TestBitmap Rle8Bitmap(uint32_t w, uint32_t h) {
  TestBitmap t = PlainBitmap(w, h);
  t.compression = 1;
  t.pixels.clear();
  for (uint32_t row = 0; row < h; ++row) {
    // Values run from 10 to 209; row 30 gives 10 + 210 % 200 = 20.
    const uint8_t value = static_cast<uint8_t>(10 + row * 7 % 200);
    t.pixels.insert(t.pixels.end(), {static_cast<uint8_t>(w), value, 0, 0});
  }
  // Turns the final end-of-line pair 0, 0 into 0, 1. This needs at least one row.
  t.pixels.back() = 1;  // the last line ends the bitmap
  return t;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Skips the line end, so a final one adds no empty line, while "a\n\nb" keeps its empty middle
    // line.
    start = end + 1;
  }
  return lines;
}

Bytes SmallPicture() {
  convert::IndexedPicture p;
  p.width = 4;
  p.height = 2;
  p.palette = {200, 30, 30, 30, 200, 30, 30, 30, 200, 250, 250, 250};
  p.indices = {0, 1, 2, 3, 3, 2, 1, 0};
  return convert::WriteBitmap8(p);
}

}  // namespace bioslogo::testing
