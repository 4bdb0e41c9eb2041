// Member files of this system, stored and compressed, read back by other LZH readers:
// libarchive's bsdtar and 7-Zip. Skipped when a reader is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Looks through the directories of PATH in order, as a shell would, and returns the first
// executable match, or nullopt if there is none.
std::optional<fs::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With <=, an empty last entry is still looked at; it gives the bare name, which means the
  // current directory. After the last entry, start becomes size + 1 and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// One input and the method its member must use, so that the peers are known to read both stored
// and compressed data.
struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* method;
};

// The fixed seed gives the same bytes on each run. The generator is shared, so a change to the
// noise also changes the pixels in the rows.
std::vector<Sample> Samples() {
  std::mt19937 rng(21);
  std::vector<uint8_t> noise(6000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  std::string text;
  for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i % 211) + "\n";
  // Logo-like rows: a background with a few changed pixels, several window steps.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 640; ++x) rows.push_back(static_cast<uint8_t>((x / 40 + y / 30) % 5));
    // Counts back from the end by 1 to 640 bytes, so the changed pixel lies in the row just added.
    rows[rows.size() - 1 - static_cast<size_t>(rng() % 640)] = static_cast<uint8_t>(rng());
  }
  // 20000 bytes of text, then the 6000 of noise: the text saves enough for the whole to be
  // compressed, though its tail hardly shrinks.
  std::vector<uint8_t> mixed(20000 + noise.size());
  for (size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = i < 20000 ? static_cast<uint8_t>(text[i]) : noise[i - 20000];
  }
  return {
      {"empty", {}, "-lh0-"},
      {"noise", noise, "-lh0-"},
      {"text", {text.begin(), text.end()}, "-lh5-"},
      {"rows", rows, "-lh5-"},
      {"run", std::vector<uint8_t>(100000, 0xFF), "-lh5-"},
      {"mixed", mixed, "-lh5-"},
  };
}

// Packs each sample with biostool, lets the peer write the content to standard output and compares
// that with the input. The member file's name goes last, after the given arguments.
void CheckPeer(const std::string& program, const std::vector<std::string>& args_before_file) {
  std::optional<fs::path> peer = FindProgram(program);
  // The skip returns from this function only, so a test that calls it should have nothing after
  // the call.
  if (!peer) GTEST_SKIP() << program << " is not installed: skipping the peer check";
  for (const Sample& s : Samples()) {
    ScratchDir dir;
    WriteBytes(dir / "in.bin", s.bytes);
    testing::ProcessOptions options;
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
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not up to 100000
    // bytes of content.
    EXPECT_TRUE(r.out == std::string(s.bytes.begin(), s.bytes.end()))
        << program << " on " << s.name << ": " << r.out.size() << " bytes for " << s.bytes.size();
  }
}

TEST(MemberPeers, BsdtarExtractsTheSameContent) {
  CheckPeer("bsdtar", {"-xOf"});
}

TEST(MemberPeers, SevenZipExtractsTheSameContent) {
  CheckPeer("7z", {"x", "-so"});
}

}  // namespace
}  // namespace bioslogo
