// SPDX-License-Identifier: GPL-3.0-or-later
// The member file in memory: header, data (compressed or stored), end byte, ratio and the
// reports of the packing; and `biostool pack` end to end against the reference members.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/progress.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"
#include "lzh/member_writer.h"
#include "support/counting_observer.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo::lzh {
namespace {

using bioslogo::testing::BiostoolBinary;
using bioslogo::testing::ReadBytes;
using bioslogo::testing::RunProcess;
using bioslogo::testing::ScratchDir;
using bioslogo::testing::WriteBytes;
using core::ReadLe16;
using core::ReadLe32;

namespace fs = std::filesystem;

using testing::CountingObserver;

struct Packed {
  PackedMember member;
  CountingObserver observer;
};

Packed Pack(const std::vector<uint8_t>& input, const std::string& member_name) {
  Packed p;
  core::Result<PackedMember> r = PackMember(input, member_name, &p.observer);
  EXPECT_TRUE(r.ok());
  if (r.ok()) p.member = std::move(r.value());
  return p;
}

std::vector<uint8_t> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "row " + std::to_string(i % 37) + " of the logo\n";
  s.resize(n);
  return {s.begin(), s.end()};
}

TEST(PackRatio, TenthsOfAPercentRoundedHalfUp) {
  struct Case {
    uint32_t packed, original;
    unsigned ratio;
  };
  const Case cases[] = {
      {1234, 10000, 123},
      {1235, 10000, 124},
      {0, 0, 0},
      {0, 10, 0},
      {10, 10, 1000},
      {27053, 308278, 88},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1000},
      {0x20000000u, 0x40000000u, 500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackRatio(c.packed, c.original), c.ratio) << c.packed << "/" << c.original;
  }
}

TEST(PackMember, LayoutOfStoredAndCompressedMembers) {
  // The packed sizes are this encoder's (which makes the reference members of the corpus);
  // the CRC-16 of the input, the header's sum (of bytes 2 to 34, modulo 256) and the ratio
  // (packed / original in tenths of a percent, rounded half up) were worked out from them
  // once with python3, the noise with its own MT19937.
  struct Case {
    const char* label;
    std::vector<uint8_t> input;
    const char* method;
    uint32_t packed;
    uint16_t crc16;
    uint8_t header_sum;
    unsigned ratio;
  };
  const Case cases[] = {
      {"empty", {}, "-lh0-", 0, 0x0000, 0x25, 0},
      {"random", Noise(10000, 1), "-lh0-", 10000, 0xE281, 0xF6, 1000},
      {"text", Text(20000), "-lh5-", 233, 0x90ED, 0xFE, 12},
  };
  for (const Case& c : cases) {
    Packed p = Pack(c.input, "LOGO.BMP");
    const PackedMember& pm = p.member;
    const std::vector<uint8_t>& m = pm.bytes;
    ASSERT_GE(m.size(), 36u) << c.label;
    EXPECT_EQ(m[0], 33) << c.label;
    EXPECT_EQ(std::string(m.begin() + 2, m.begin() + 7), c.method) << c.label;
    const uint32_t packed = ReadLe32(&m[7]);
    EXPECT_EQ(packed, c.packed) << c.label;
    EXPECT_EQ(pm.packed_size, c.packed) << c.label;
    EXPECT_EQ(ReadLe32(&m[11]), c.input.size()) << c.label;
    EXPECT_EQ(pm.original_size, c.input.size()) << c.label;
    const uint8_t fixed[] = {0x00, 0x00, 0x00, 0x40, 0x20, 0x01, 8};
    EXPECT_TRUE(std::equal(fixed, fixed + 7, m.begin() + 15)) << c.label;
    EXPECT_EQ(std::string(m.begin() + 22, m.begin() + 30), "LOGO.BMP");
    EXPECT_EQ(pm.stored_name, "LOGO.BMP");
    EXPECT_EQ(ReadLe16(&m[30]), c.crc16) << c.label;
    EXPECT_EQ(pm.crc, c.crc16) << c.label;
    EXPECT_EQ(m[32], 0x20);
    EXPECT_EQ(ReadLe16(&m[33]), 0);
    EXPECT_EQ(m[1], c.header_sum) << c.label;
    EXPECT_EQ(m.size(), 35u + packed + 1) << c.label;
    EXPECT_EQ(m.back(), 0) << c.label;
    EXPECT_EQ(pm.stored, std::string(c.method) == "-lh0-") << c.label;
    if (pm.stored) {
      EXPECT_EQ(packed, c.input.size());
      EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), m.begin() + 35)) << c.label;
    } else {
      EXPECT_LT(packed, c.input.size() / 4);
    }
    EXPECT_EQ(pm.ratio_tenths, c.ratio) << c.label;
    // The member reads back.
    core::Result<UnpackedMember> back = UnpackMember(m, 0);
    ASSERT_TRUE(back.ok()) << c.label;
    EXPECT_TRUE(back->data == c.input) << c.label;
  }
}

TEST(PackMember, NameLengthFollowsTheNameAndLongNamesAreCutTo229Bytes) {
  const std::vector<uint8_t> input = Text(3000);
  for (size_t length : {1u, 12u, 100u, 229u, 230u, 231u, 255u, 300u}) {
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    Packed p = Pack(input, name);
    const size_t stored = std::min<size_t>(length, 229);
    ASSERT_GT(p.member.bytes.size(), 27 + stored);
    EXPECT_LE(p.member.bytes[0], 0xFE) << length;
    EXPECT_EQ(p.member.bytes[0], stored + 25) << length;
    EXPECT_EQ(p.member.bytes[21], stored) << length;
    EXPECT_EQ(ReadLe32(&p.member.bytes[7]) + 27 + stored + 1, p.member.bytes.size()) << length;
    EXPECT_EQ(p.member.stored_name, name.substr(0, 229)) << length;
    EXPECT_EQ(MemberNameForHeader(name), name.substr(0, 229)) << length;
    EXPECT_EQ(std::string(p.member.bytes.begin() + 22,
                          p.member.bytes.begin() + 22 + static_cast<long>(stored)),
              name.substr(0, 229))
        << length;
  }
}

TEST(PackMember, ASecondCallStartsAfreshAndReportsEveryWindowStep) {
  const std::vector<uint8_t> first = Text(50000);
  Packed a = Pack(first, "LOGO.BMP");
  Packed other = Pack(Noise(30000, 2), "OTHER.BMP");
  Packed b = Pack(first, "LOGO.BMP");
  EXPECT_EQ(a.member.bytes, b.member.bytes);
  EXPECT_EQ(a.observer.window_steps, 6u);
  EXPECT_EQ(b.observer.window_steps, 6u);
  EXPECT_EQ(a.observer.limited, b.observer.limited);
  // Without an observer the member is the same.
  core::Result<PackedMember> quiet = PackMember(first, "LOGO.BMP");
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->bytes, a.member.bytes);
}

// CRC-32 (the one of zip and PNG: reflected, polynomial 0xEDB88320, start and end inverted),
// to pin member files in a few literals.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A short text whose character/length lengths hold zero runs of every form: 1 ('b', 'd')
// and 2 ('f' and 'g') zeros, 3 to 17 ('4' to '@'), exactly 18 ('!' to '2'), exactly 19
// ('B' to 'T'), and 20 or more (the control characters); most characters come once or twice,
// so that many subtrees weigh alike.
std::vector<uint8_t> ShortText() {
  const std::string s = "A unit 3 packs the hex each tie\nUnit 3 acts on each ache in the hex\n";
  return {s.begin(), s.end()};
}

// The logo data of a 64 x 64 picture of 16 colours: rings round the middle.
std::vector<uint8_t> RingLogo() {
  testing::TestBitmap t;
  std::vector<testing::Rgb> colours;
  for (uint8_t i = 0; i < 16; ++i) {
    colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8), 96});
  }
  t.Colours(colours);
  t.Picture(64, 64, [](uint32_t x, uint32_t line) {
    const int dx = static_cast<int>(x) - 32, dy = static_cast<int>(line) - 32;
    return static_cast<uint8_t>((dx * dx + dy * dy) / 40 % 16);
  });
  return t.Bytes();
}

TEST(PackMember, SmallFixedInputsGiveTheirExactMembers) {
  // The sizes and CRC-32s of the member files as this encoder makes them: the run's is the
  // reference member run-300 of the shared corpus (checked once with python3's zlib.crc32);
  // the others were taken from this encoder once, which makes every reference member of the
  // corpus byte for byte. A change in the Huffman codes' tie order, in how zero runs of the
  // lengths are written or in the choice of matches shows here without the corpus.
  const struct {
    const char* what;
    std::vector<uint8_t> input;
    size_t size;
    uint32_t crc32;
  } cases[] = {
      {"300 bytes A", std::vector<uint8_t>(300, 'A'), 48, 0xE9F6B505u},
      {"a short text", ShortText(), 92, 0xAA69C5B4u},
      {"a 64 x 64 logo", RingLogo(), 746, 0xF407D304u},
  };
  for (const auto& c : cases) {
    Packed p = Pack(c.input, "LOGO.BMP");
    EXPECT_FALSE(p.member.stored) << c.what;
    EXPECT_EQ(p.member.bytes.size(), c.size) << c.what;
    EXPECT_EQ(Crc32(p.member.bytes), c.crc32) << c.what;
    core::Result<UnpackedMember> back = UnpackMember(p.member.bytes, 0);
    ASSERT_TRUE(back.ok()) << c.what;
    EXPECT_TRUE(back->data == c.input) << c.what;
  }
}

// ---- biostool pack ----

TEST(BiostoolPack, ReferenceMembersByteForByte) {
  BIOSLOGO_REQUIRE_SHARED();
  const fs::path corpus = *testing::SharedDir() / "corpus/lh5-encode";
  std::ifstream index(corpus / "index.tsv");
  ASSERT_TRUE(index);
  std::string line;
  std::getline(index, line);
  ASSERT_EQ(line, "name\torig\tpacked\tcrc16\tunpackable\tdots\tseventeens\tratio_line");
  int cases = 0;
  while (std::getline(index, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    ASSERT_EQ(f.size(), 8u) << line;
    const std::string& name = f[0];
    ScratchDir dir;
    bioslogo::testing::ProcessOptions options;
    options.cwd = dir.path();
    bioslogo::testing::ProcessResult r =
        RunProcess(BiostoolBinary(),
                   {"pack", (corpus / (name + ".in")).string(), "out.lzh", "LOGO.BMP"}, options);
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, "Adding LOGO.BMP " + f[7] + "\n") << name;
    // The progress is for a terminal only; the encoder reports it as the index counts it.
    EXPECT_EQ(r.err, "") << name;
    Packed p = Pack(ReadBytes(corpus / (name + ".in")), "LOGO.BMP");
    EXPECT_EQ(p.observer.window_steps, std::stoul(f[5])) << name;
    EXPECT_EQ(p.observer.limited, std::stoul(f[6])) << name;
    EXPECT_TRUE(ReadBytes(dir / "out.lzh") == ReadBytes(corpus / (name + ".member"))) << name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.lzh"}) << name;
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

TEST(BiostoolPack, ReplacesTheTargetAndLeavesNoTemporaryFiles) {
  ScratchDir dir;
  const std::vector<uint8_t> input = Text(9000);
  WriteBytes(dir / "in.bin", input);
  WriteBytes(dir / "out.lzh", std::vector<uint8_t>(100000, 0x55));
  bioslogo::testing::ProcessOptions options;
  options.cwd = dir.path();
  bioslogo::testing::ProcessResult r =
      RunProcess(BiostoolBinary(), {"pack", "in.bin", "out.lzh", "A.BMP", "--force"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");  // no progress into a pipe
  const std::vector<uint8_t> m = ReadBytes(dir / "out.lzh");
  ASSERT_GT(m.size(), 33u);
  EXPECT_EQ(std::string(m.begin() + 2, m.begin() + 7), "-lh5-");
  EXPECT_EQ(m.size(), 32u + ReadLe32(&m[7]) + 1);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out.lzh"}));
}

TEST(BiostoolPack, MissingInputAndWrongArguments) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
    bool usage;
  };
  const Case cases[] = {
      {{"pack", "absent.bin", "out.lzh", "LOGO.BMP"},
       1,
       "absent.bin: there is no such file\n",
       false},
      // A usage error: the usage line on standard error, exit code 2.
      {{"pack", "absent.bin", "out.lzh"},
       2,
       "biostool pack: pack takes INPUT MEMBER_FILE NAME\nTry 'biostool pack --help'.\n",
       true},
      {{"pack"},
       2,
       "biostool pack: pack takes INPUT MEMBER_FILE NAME\nTry 'biostool pack --help'.\n",
       true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    bioslogo::testing::ProcessOptions options;
    options.cwd = dir.path();
    bioslogo::testing::ProcessResult r = RunProcess(BiostoolBinary(), c.args, options);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.Entries().empty()) << "no member file, no temporary file";
  }
}

}  // namespace
}  // namespace bioslogo::lzh
