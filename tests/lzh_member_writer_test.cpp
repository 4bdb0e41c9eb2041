// The member file: header, data (compressed or stored), end byte, console lines, and
// `biostool pack` end to end against the reference members.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/temp_files.h"
#include "lzh/crc16.h"
#include "lzh/header.h"
#include "lzh/member_writer.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using lzh::Crc16Entries;
using lzh::Crc16Table;
using lzh::Crc16Update;

using testing::BiostoolBinary;
using testing::Capture;
using testing::ReadBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteBytes;

namespace fs = std::filesystem;

// Runs the body with the scratch directory as the current one (temporary names go there).
class InDirectory {
 public:
  // The old directory is saved before the change, and the destructor goes back to it even when a
  // test leaves early. The current directory belongs to the whole process, so nothing else may
  // rely on it meanwhile.
  explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// What one call of PackMember leaves behind: its console output, the input path as it stands
// afterwards, and the bytes of the member file.
struct Packed {
  testing::Captured console;
  std::string input_after;
  std::vector<uint8_t> member;
};

// Writes the input, packs it from inside the scratch directory, and reads the member before
// removing its file. A test can therefore use one directory for several calls.
Packed PackInScratch(const ScratchDir& dir, const std::vector<uint8_t>& input,
                     const std::string& member_name) {
  WriteBytes(dir / "input.bin", input);
  // Has to outlive the reading and removal below, since the paths may be relative to this
  // directory.
  InDirectory in(dir.path());
  Packed p;
  // A variable and not a literal, because PackMember can change the path: it empties it when the
  // input can't be opened.
  std::string input_path = "input.bin";
  std::string member_file;
  p.console = Capture([&] { PackMember(input_path, member_file, member_name); });
  p.input_after = input_path;
  EXPECT_FALSE(member_file.empty());
  p.member = ReadBytes(member_file);
  RemoveTempFile(member_file);
  return p;
}

// Bytes without repeats worth coding, the same for the same seed; they make PackMember fall back
// to storing.
std::vector<uint8_t> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The rows repeat every 37, that is every 693 bytes (10 rows of 18 and 27 of 19), so the text
// compresses well. The last row may be cut to reach exactly n.
std::vector<uint8_t> Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "row " + std::to_string(i % 37) + " of the logo\n";
  s.resize(n);
  return {s.begin(), s.end()};
}

uint16_t Crc(const std::vector<uint8_t>& v) {
  return Crc16Update(0, v.data(), v.size());
}

TEST(PackRatio, TenthsOfAPercentRoundedHalfUp) {
  struct Case {
    uint32_t packed, original;
    unsigned ratio;
  };
  // 1235 of 10000 is 123.5 tenths and goes up to 124, while 123.4 goes down. An original size of 0
  // must not lead to a division, and the last two cases overflow 32 bits if the packed size is
  // multiplied by 1000 in that width.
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
  struct Case {
    const char* label;
    std::vector<uint8_t> input;
    const char* method;
    const char* ratio;
  };
  // A null ratio means that the expected text is worked out below from the packed size found in
  // the header.
  const Case cases[] = {
      {"empty", {}, "-lh0-", " 0.0%\n"},
      {"random", Noise(10000, 1), "-lh0-", " 100.0%\n"},
      {"text", Text(20000), "-lh5-", nullptr},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Packed p = PackInScratch(dir, c.input, "LOGO.BMP");
    const std::vector<uint8_t>& m = p.member;
    ASSERT_GE(m.size(), 36u) << c.label;
    EXPECT_EQ(m[0], 33) << c.label;
    EXPECT_EQ(std::string(m.begin() + 2, m.begin() + 7), c.method) << c.label;
    const uint32_t packed = ReadLe32(&m[7]);
    EXPECT_EQ(ReadLe32(&m[11]), c.input.size()) << c.label;
    // Offset 0x0000 and segment 0x4000 in little-endian order, two fixed bytes, and the length of
    // the name.
    const uint8_t fixed[] = {0x00, 0x00, 0x00, 0x40, 0x20, 0x01, 8};
    EXPECT_TRUE(std::equal(fixed, fixed + 7, m.begin() + 15)) << c.label;
    EXPECT_EQ(std::string(m.begin() + 22, m.begin() + 30), "LOGO.BMP");
    // The CRC is that of the input, not of the packed data, so the same check serves both methods.
    EXPECT_EQ(ReadLe16(&m[30]), Crc(c.input)) << c.label;
    EXPECT_EQ(m[32], 0x20);
    EXPECT_EQ(ReadLe16(&m[33]), 0);
    EXPECT_EQ(m[1], HeaderChecksum(&m[2], 33));
    // 35 header bytes for a name of eight, the data, and the zero end byte.
    EXPECT_EQ(m.size(), 35u + packed + 1) << c.label;
    EXPECT_EQ(m.back(), 0) << c.label;
    if (std::string(c.method) == "-lh0-") {
      EXPECT_EQ(packed, c.input.size());
      EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), m.begin() + 35)) << c.label;
    } else {
      EXPECT_LT(packed, c.input.size() / 4);
    }
    const unsigned r = PackRatio(packed, static_cast<uint32_t>(c.input.size()));
    // The ratio is in tenths of a percent: 123 is printed as 12.3%.
    const std::string ratio =
        c.ratio != nullptr ? c.ratio
                           : " " + std::to_string(r / 10) + "." + std::to_string(r % 10) + "%\n";
    EXPECT_EQ(p.console.out, "Adding LOGO.BMP " + ratio) << c.label;
    EXPECT_EQ(p.input_after, "input.bin");
    // No exit code means that PackMember returned to its caller and did not end the process.
    EXPECT_FALSE(p.console.exit_code.has_value());
  }
}

TEST(PackMember, NameLengthFollowsTheNameAndLongNamesAreCutTo229Bytes) {
  const std::vector<uint8_t> input = Text(3000);
  // Lengths on both sides of the limit. 229 gives a size byte of 254; an uncut name of 231 would
  // need 256, which no longer fits in a byte.
  for (size_t length : {1u, 12u, 100u, 229u, 230u, 231u, 255u, 300u}) {
    ScratchDir dir;
    const std::string name(length, 'N');
    Packed p = PackInScratch(dir, input, name);
    const size_t stored = std::min<size_t>(length, 229);
    ASSERT_GT(p.member.size(), 27 + stored);
    EXPECT_EQ(p.member[0], stored + 25) << length;
    EXPECT_EQ(p.member[21], stored) << length;
    // Without the name a header has 27 bytes; the 1 is the end byte. The size byte counts two
    // fewer, hence the 25 above.
    EXPECT_EQ(ReadLe32(&p.member[7]) + 27 + stored + 1, p.member.size()) << length;
    // rfind with position 0 can match only at the start, so this tests for a prefix: the console
    // shows the cut name too.
    EXPECT_EQ(p.console.out.rfind("Adding " + name.substr(0, stored) + " ", 0), 0u);
  }
}

// The noise packed in between would show up in the third result if tables, window or counters were
// carried over from one call to the next.
TEST(PackMember, ASecondCallStartsAfresh) {
  ScratchDir dir;
  const std::vector<uint8_t> first = Text(50000);
  Packed a = PackInScratch(dir, first, "LOGO.BMP");
  Packed other = PackInScratch(dir, Noise(30000, 2), "OTHER.BMP");
  Packed b = PackInScratch(dir, first, "LOGO.BMP");
  EXPECT_EQ(a.member, b.member);
  EXPECT_EQ(a.console.out, b.console.out);
  EXPECT_EQ(a.console.err, b.console.err);
  EXPECT_EQ(a.console.err, "......");
}

// A missing input is reported and signalled by the emptied path, not by ending the process. The
// member file has already been created by then and is left without even a header, so the caller
// still has to remove it.
TEST(PackMember, MissingInputLeavesAnEmptyMemberFileAndEmptiesThePath) {
  ScratchDir dir;
  InDirectory in(dir.path());
  std::string input_path = "absent.bin";
  std::string member_file;
  testing::Captured c = Capture([&] { PackMember(input_path, member_file, "LOGO.BMP"); });
  EXPECT_FALSE(c.exit_code.has_value());
  EXPECT_EQ(c.err, "Can't open absent.bin\n");
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(input_path, "");
  ASSERT_FALSE(member_file.empty());
  EXPECT_TRUE(fs::exists(member_file));
  EXPECT_EQ(fs::file_size(member_file), 0u);
  RemoveTempFile(member_file);
}

// ---- biostool pack ----

TEST(BiostoolPack, ReferenceMembersByteForByte) {
  BIOSLOGO_REQUIRE_SHARED();
  const fs::path corpus = *testing::SharedDir() / "corpus/lh5-encode";
  std::ifstream index(corpus / "index.tsv");
  ASSERT_TRUE(index);
  std::string line;
  std::getline(index, line);
  // The columns are read by number below, so a changed order must stop the test here.
  ASSERT_EQ(line, "name\torig\tpacked\tcrc16\tunpackable\tdots\tseventeens\tratio_line");
  int cases = 0;
  while (std::getline(index, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    // getline yields no field after a final tab, so a row with an empty last column has seven
    // fields and fails the count.
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    ASSERT_EQ(f.size(), 8u) << line;
    const std::string& name = f[0];
    ScratchDir dir;
    testing::ProcessOptions options;
    options.cwd = dir.path();
    testing::ProcessResult r =
        RunProcess(BiostoolBinary(),
                   {"pack", (corpus / (name + ".in")).string(), "out.lzh", "LOGO.BMP"}, options);
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, "Adding LOGO.BMP " + f[7] + "\n") << name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '.'), std::stol(f[5])) << name;
    size_t seventeens = 0;
    // at moves past both digits of each match, so no character is counted twice.
    for (size_t at = 0; (at = r.err.find("17", at)) != std::string::npos; at += 2) ++seventeens;
    EXPECT_EQ(seventeens, std::stoul(f[6])) << name;
    // Standard error holds nothing but dots and 17s: three dots and one 17 would make 5 bytes.
    EXPECT_EQ(r.err.size(), std::stoul(f[5]) + 2 * seventeens) << name;
    EXPECT_TRUE(ReadBytes(dir / "out.lzh") == ReadBytes(corpus / (name + ".member"))) << name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.lzh"}) << name;
    ++cases;
  }
  // An index with no rows would otherwise pass without having compared anything.
  EXPECT_GT(cases, 0);
}

TEST(BiostoolPack, ReplacesTheTargetAndLeavesNoTemporaryFiles) {
  ScratchDir dir;
  const std::vector<uint8_t> input = Text(9000);
  WriteBytes(dir / "in.bin", input);
  // Far longer than the new member, so that old bytes left at the end would show in the size
  // check.
  WriteBytes(dir / "out.lzh", std::vector<uint8_t>(100000, 0x55));
  testing::ProcessOptions options;
  options.cwd = dir.path();
  testing::ProcessResult r =
      RunProcess(BiostoolBinary(), {"pack", "in.bin", "out.lzh", "A.BMP"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, ".");
  const std::vector<uint8_t> m = ReadBytes(dir / "out.lzh");
  ASSERT_GT(m.size(), 33u);
  EXPECT_EQ(std::string(m.begin() + 2, m.begin() + 7), "-lh5-");
  // A.BMP has five characters, so the header takes 27 + 5 = 32 bytes.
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
  // Both kinds of failure exit with 1. They differ in where the text goes: the open error to
  // standard error, the usage to standard output.
  const Case cases[] = {
      {{"pack", "absent.bin", "out.lzh", "LOGO.BMP"}, 1, "Can't open absent.bin\n", false},
      {{"pack", "absent.bin", "out.lzh"}, 1, "", true},
      {{"pack"}, 1, "", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    testing::ProcessOptions options;
    options.cwd = dir.path();
    testing::ProcessResult r = RunProcess(BiostoolBinary(), c.args, options);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    // True on both sides or false on both: the usage must appear for wrong arguments and must not
    // for a missing input.
    EXPECT_EQ(r.out.rfind("Usage: biostool pack INPUT MEMBER_FILE NAME\n", 0) == 0, c.usage);
    if (!c.usage) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(dir.Entries().empty()) << "no member file, no temporary file";
  }
}

}  // namespace
}  // namespace bioslogo
