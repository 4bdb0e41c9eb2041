// SPDX-License-Identifier: GPL-3.0-or-later
// Member files of this system, stored and compressed, read back by other LZH readers:
// libarchive's bsdtar and 7-Zip. Skipped when a reader is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace bioslogo {
namespace {

namespace fs = std::filesystem;
using testing::BiostoolBinary;
using testing::ReadBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteBytes;

// Packs sample inputs with the biostool program and has independent readers confirm the result.
// Samples supplies the inputs with the method that packing should choose; CheckPeer finds a reader
// on the search path, packs in a scratch directory and compares the reader's standard output with
// the input. A separate test needs no such reader: it takes the CRC straight from the member's
// bytes and compares it with a reference computation, and for stored members it compares the data
// as well.
std::optional<fs::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The "<=" lets an empty last entry be tried too; after the last entry start becomes size + 1
  // and the loop ends. An empty entry leaves the bare name, looked up in the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
  // The method expected in bytes 2 to 6 of the member, which shows whether the input was stored or
  // compressed.
  const char* method;
};

std::vector<Sample> Samples() {
  // A fixed seed gives the same samples on each call. The draws follow one another, so a draw
  // added or moved changes the noise made after it.
  std::mt19937 rng(21);
  std::vector<uint8_t> noise(6000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  std::string text;
  // The text repeats after 211 lines, or 70 + 720 + 999 = 1789 bytes, well within the 8192-byte
  // window.
  for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i % 211) + "\n";
  // Logo-like rows: a background with a few changed pixels, several window steps.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 640; ++x) rows.push_back(static_cast<uint8_t>((x / 40 + y / 30) % 5));
    // Changes one pixel somewhere in the 640 just added.
    rows[rows.size() - 1 - static_cast<size_t>(rng() % 640)] = static_cast<uint8_t>(rng());
  }
  // 20000 bytes of text, then noise: the text must save more than the noise costs for the member
  // to stay "-lh5-".
  std::vector<uint8_t> mixed(20000 + noise.size());
  for (size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = i < 20000 ? static_cast<uint8_t>(text[i]) : noise[i - 20000];
  }
  // A stored member of more than 150 KB: its header's CRC covers the whole data.
  std::vector<uint8_t> large_noise(200 * 1024);
  for (uint8_t& b : large_noise) b = static_cast<uint8_t>(rng() >> 7);
  return {
      {"empty", {}, "-lh0-"},    {"large noise", large_noise, "-lh0-"},
      {"noise", noise, "-lh0-"}, {"text", {text.begin(), text.end()}, "-lh5-"},
      {"rows", rows, "-lh5-"},   {"run", std::vector<uint8_t>(100000, 0xFF), "-lh5-"},
      {"mixed", mixed, "-lh5-"},
  };
}

void CheckPeer(const std::string& program, const std::vector<std::string>& args_before_file) {
  std::optional<fs::path> peer = FindProgram(program);
  if (!peer)
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(program + " is not installed: skipping the peer check");
  for (const Sample& s : Samples()) {
    ScratchDir dir;
    WriteBytes(dir / "in.bin", s.bytes);
    testing::ProcessOptions options;
    // The relative names in the commands resolve in the scratch directory, for the packer and for
    // the reader.
    options.cwd = dir.path();
    testing::ProcessResult packed =
        RunProcess(BiostoolBinary(), {"pack", "in.bin", "member.lzh", "LOGO.BMP"}, options);
    ASSERT_EQ(packed.exit_code, 0) << s.name;
    const std::vector<uint8_t> member = ReadBytes(dir / "member.lzh");
    ASSERT_GT(member.size(), 7u);
    EXPECT_EQ(std::string(member.begin() + 2, member.begin() + 7), s.method) << s.name;

    std::vector<std::string> args = args_before_file;
    args.push_back("member.lzh");
    testing::ProcessResult r = RunProcess(*peer, args, options);
    EXPECT_EQ(r.exit_code, 0) << program << " on " << s.name << ": " << r.err;
    // Compared as a bool so that a failure prints two sizes and not the whole content.
    EXPECT_TRUE(r.out == std::string(s.bytes.begin(), s.bytes.end()))
        << program << " on " << s.name << ": " << r.out.size() << " bytes for " << s.bytes.size();
  }
}

// Each member's header carries the CRC-16 of its whole data, at 22 + the name's length;
// the data of a stored member is the input itself.
TEST(MemberPeers, TheHeaderCarriesTheCrcOfTheWholeData) {
  EXPECT_EQ(testing::ReferenceCrc16({'1', '2', '3', '4', '5', '6', '7', '8', '9'}),
            0xBB3D);  // its check value
  for (const Sample& s : Samples()) {
    ScratchDir dir;
    WriteBytes(dir / "in.bin", s.bytes);
    testing::ProcessOptions options;
    options.cwd = dir.path();
    ASSERT_EQ(RunProcess(BiostoolBinary(), {"pack", "in.bin", "member.lzh", "LOGO.BMP"}, options)
                  .exit_code,
              0);
    const std::vector<uint8_t> member = ReadBytes(dir / "member.lzh");
    ASSERT_GT(member.size(), 22u + 8u + 2u) << s.name;
    ASSERT_EQ(member[21], 8) << s.name;  // "LOGO.BMP"
    // Low byte first: 0xBB3D would be stored as 3D BB.
    const unsigned crc = member[30] | unsigned{member[31]} << 8;
    EXPECT_EQ(crc, testing::ReferenceCrc16(s.bytes)) << s.name;
    if (std::string(s.method) == "-lh0-") {
      // The size byte is 33 for this name, so the data begins at 35. The member ends one byte
      // after its data, which makes 36 bytes for the empty sample.
      const size_t data = member[0] + 2u;
      ASSERT_EQ(member.size(), data + s.bytes.size() + 1) << s.name;
      EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(),
                             member.begin() + static_cast<std::ptrdiff_t>(data)))
          << s.name;
    }
  }
}

TEST(MemberPeers, BsdtarExtractsTheSameContent) {
  // Both peers are told to write the extracted file to standard output, where CheckPeer reads it.
  CheckPeer("bsdtar", {"-xOf"});
}

TEST(MemberPeers, SevenZipExtractsTheSameContent) {
  CheckPeer("7z", {"x", "-so"});
}

}  // namespace
}  // namespace bioslogo
