// SPDX-License-Identifier: GPL-3.0-or-later
// `biostool sample BIOS BMP`: the sample image is a BIOS image without a logo, whose free
// space of 0xFF bytes runs from the end of its module chain to the block at its end, so a
// logo fits there; the walks and bioslogo see it so.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = testing::fs;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;

ProcessResult Biostool(const std::vector<std::string>& args, const fs::path& cwd) {
  ProcessOptions o;
  o.cwd = cwd;
  return testing::RunProcess(testing::BiostoolBinary(), args, o);
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | static_cast<uint32_t>(b[at + 1]) << 8;
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
  return text;
}

// The module chain as the image lays it out: each header's size byte, checksum byte and
// fields, the packed data, a trailer of two bytes behind the 0x5000:0000 module and one
// behind the others; the chain ends where 0xFF stands instead of the next header.
struct Chain {
  std::vector<uint32_t> offsets;
  std::vector<std::string> load_addresses;  // "SSSS:OOOO"
  uint32_t end = 0;
  std::string problem;
};
Chain ChainOf(const std::vector<uint8_t>& image) {
  Chain c;
  size_t at = 0;
  while (at < image.size() && image[at] != 0xFF) {
    const size_t size = image[at];
    if (size < 22 || at + size + 2 > image.size()) {
      c.problem = "a header that does not fit at " + Hex8(static_cast<uint32_t>(at));
      return c;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) sum += image[at + 2 + i];
    if ((sum & 0xFF) != image[at + 1]) {
      c.problem = "a header checksum that does not match at " + Hex8(static_cast<uint32_t>(at));
      return c;
    }
    const uint32_t offset = Le16(image, at + 15);
    const uint32_t segment = Le16(image, at + 17);
    char address[16];
    std::snprintf(address, sizeof address, "%04" PRIX32 ":%04" PRIX32, segment, offset);
    c.offsets.push_back(static_cast<uint32_t>(at));
    c.load_addresses.push_back(address);
    const size_t trailer = segment == 0x5000 && offset == 0 ? 2 : 1;
    at += size + 2 + Le32(image, at + 7) + trailer;
  }
  c.end = static_cast<uint32_t>(at);
  return c;
}

TEST(BiostoolSample, TheImageIsMadeTheSameWayEveryTime) {
  ScratchDir dir;
  ProcessResult made = Biostool({"sample", "sample.bin", "sample.bmp"}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.out;
  EXPECT_EQ(made.out, "");
  const std::vector<uint8_t> image = ReadBytes(dir / "sample.bin");
  const std::vector<uint8_t> bitmap = ReadBytes(dir / "sample.bmp");
  ASSERT_FALSE(image.empty());

  // Made the same way every time.
  {
    ScratchDir again;
    ASSERT_EQ(Biostool({"sample", "a.bin", "a.bmp"}, again.path()).exit_code, 0);
    EXPECT_EQ(ReadBytes(again / "a.bin"), image);
    EXPECT_EQ(ReadBytes(again / "a.bmp"), bitmap);
  }
}

// The sample made as sample.bin and sample.bmp in a folder: the image, its chain and where
// the free space behind the chain ends.
struct MadeSample {
  std::vector<uint8_t> image;
  Chain chain;
  uint32_t free_end = 0;
};

void MakeSample(const ScratchDir& dir, MadeSample& sample) {
  ProcessResult made = Biostool({"sample", "sample.bin", "sample.bmp"}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.out;
  EXPECT_EQ(made.out, "");
  sample.image = ReadBytes(dir / "sample.bin");
  ASSERT_FALSE(sample.image.empty());
  sample.chain = ChainOf(sample.image);
  ASSERT_EQ(sample.chain.problem, "");
  sample.free_end = sample.chain.end;
  while (sample.free_end < sample.image.size() && sample.image[sample.free_end] == 0xFF) {
    ++sample.free_end;
  }
}

TEST(BiostoolSample, TheImageHasNoLogoAndFreeSpaceForOne) {
  ScratchDir dir;
  MadeSample sample;
  ASSERT_NO_FATAL_FAILURE(MakeSample(dir, sample));
  const std::vector<uint8_t>& image = sample.image;
  const Chain& chain = sample.chain;
  const uint32_t free_end = sample.free_end;

  // The chain: a system module first, no logo module, then free space up to a block of
  // other bytes before the end.
  ASSERT_GE(chain.offsets.size(), 2u);
  EXPECT_EQ(chain.load_addresses[0], "5000:0000");
  for (const std::string& address : chain.load_addresses) EXPECT_NE(address, "4000:0000");
  const uint32_t room = free_end - chain.end;
  EXPECT_LT(free_end, image.size()) << "no block after the free space";
  EXPECT_GE(room, 64u * 1024) << "too little room for a logo";

  // The walk in read mode: the members of the chain, and no logo.
  ProcessResult walk = Biostool({"walk", "sample.bin"}, dir.path());
  EXPECT_EQ(walk.exit_code, 0);
  std::vector<uint32_t> listed;
  const std::vector<std::string> lines = testing::LinesOf(walk.out);
  for (const std::string& line : lines) {
    if (line.rfind("member\t", 0) == 0) {
      listed.push_back(static_cast<uint32_t>(std::stoul(line.substr(7, 10), nullptr, 16)));
    }
  }
  EXPECT_EQ(listed, chain.offsets) << walk.out;
  ASSERT_GE(lines.size(), 2u) << walk.out;
  EXPECT_EQ(lines[lines.size() - 2], "The sample.bin bios has no added logo!");
  EXPECT_EQ(lines.back(), "result\tno-logo\t" + Hex8(chain.end));

  // The insertion walk: the logo goes at the end of the chain, with the free space as room.
  ProcessResult insertion = Biostool({"walk", "sample.bin", "--insertion"}, dir.path());
  EXPECT_EQ(insertion.exit_code, 0);
  const std::string result = "result\tno-logo\t" + Hex8(chain.end) +
                             "\troom=" + std::to_string(room) + "\told_logo_len=0\n";
  EXPECT_TRUE(insertion.out.size() >= result.size() &&
              insertion.out.substr(insertion.out.size() - result.size()) == result)
      << insertion.out;
}

TEST(BiostoolSample, BioslogoFindsNoLogoInItAndPutsTheSampleBitmapInItsFreeSpace) {
  ScratchDir dir;
  MadeSample sample;
  ASSERT_NO_FATAL_FAILURE(MakeSample(dir, sample));
  const std::vector<uint8_t>& image = sample.image;
  const Chain& chain = sample.chain;
  const uint32_t free_end = sample.free_end;

  // bioslogo /g finds no logo and writes no bitmap.
  ProcessResult get = testing::RunBioslogo({"sample.bin", "x.bmp", "/g"}, dir.path());
  EXPECT_EQ(get.out, testing::kBanner + "The sample.bin bios has no added logo!\n");
  EXPECT_EQ(get.exit_code, 0);
  EXPECT_EQ(testing::EntriesOf(dir.path()), (std::vector<std::string>{"sample.bin", "sample.bmp"}));
  EXPECT_EQ(ReadBytes(dir / "sample.bin"), image);

  // The sample bitmap goes into that room.
  ProcessResult inserted = testing::RunBioslogo({"sample.bin", "sample.bmp"}, dir.path());
  EXPECT_EQ(inserted.exit_code, 0) << inserted.out;
  EXPECT_TRUE(inserted.out.size() > 14 &&
              inserted.out.substr(inserted.out.size() - 14) == "Successfully!\n")
      << inserted.out;
  const std::vector<uint8_t> with_logo = ReadBytes(dir / "sample.bin");
  ASSERT_EQ(with_logo.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + chain.end, with_logo.begin()));
  EXPECT_TRUE(std::equal(image.begin() + free_end, image.end(), with_logo.begin() + free_end));
  EXPECT_EQ(ChainOf(with_logo).load_addresses.back(), "4000:0000");
}

}  // namespace
}  // namespace bioslogo
