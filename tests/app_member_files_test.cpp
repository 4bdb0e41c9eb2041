// The member reader with files, as the get and display runs and biostool unpack use it:
// the output file, the messages of its stops and what stays on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/member_files.h"
#include "core/format.h"
#include "lzh/header.h"
#include "support/test_support.h"

namespace bioslogo::app {
namespace {

using bioslogo::testing::Capture;
using bioslogo::testing::Captured;
using bioslogo::testing::ReadBytes;
using bioslogo::testing::ScratchDir;
using bioslogo::testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Checks UnpackMemberToFile on real files: the message and exit code of a stop, and whether the
// output is missing, empty or holds the pieces written before it. MakeMember joins a header and
// data, and its declared original size may differ from what the data holds. UnpackInto runs the
// reader under Capture on an image already in the scratch directory and gathers console and file
// into an Unpacked. UnpackImage first writes the image and removes an older out.bin, so a file
// found afterwards comes from this run.
Bytes MakeMember(const char method[5], const Bytes& data, uint32_t original_size) {
  lzh::LzhHeader h;
  lzh::BuildLzhHeader(h, method, static_cast<uint32_t>(data.size()), original_size,
                      lzh::ParseLoadAddress(core::kLogoLoadAddress), "DATA.BIN", 0);
  Bytes out(h.bytes, h.bytes + lzh::LzhHeaderTotal(h));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// output is empty for a missing file as well as for an empty one; output_exists tells them apart.
struct Unpacked {
  Captured console;
  bool output_exists = false;
  Bytes output;
};

// Leaves an out.bin that is already there in place, which the tests of replacing a file depend on.
Unpacked UnpackInto(const ScratchDir& dir, const std::string& image_name, uint32_t offset) {
  Unpacked u;
  u.console = Capture(
      [&] { UnpackMemberToFile((dir / image_name).string(), offset, (dir / "out.bin").string()); });
  u.output_exists = std::filesystem::exists(dir / "out.bin");
  u.output = u.output_exists ? ReadBytes(dir / "out.bin") : Bytes{};
  return u;
}

Unpacked UnpackImage(const ScratchDir& dir, const Bytes& image, uint32_t offset = 0) {
  WriteBytes(dir / "image.bin", image);
  std::filesystem::remove(dir / "out.bin");
  return UnpackInto(dir, "image.bin", offset);
}

TEST(UnpackMemberToFile, WritesTheContentAndReplacesAnExistingFile) {
  ScratchDir dir;
  const Bytes data = RandomBytes(20000, 3);
  // The member starts at 40 behind bytes of FF, so the content comes out right only if the offset
  // is honoured.
  Bytes image(40, 0xFF);
  const Bytes member = MakeMember("-lh0-", data, 20000);
  image.insert(image.end(), member.begin(), member.end());
  WriteBytes(dir / "image.bin", image);
  // The old file is longer than the 20000 bytes of content, so a tail left over from it would
  // show.
  WriteBytes(dir / "out.bin", Bytes(30000, 1));
  Unpacked u = UnpackInto(dir, "image.bin", 40);
  EXPECT_FALSE(u.console.exit_code.has_value());
  EXPECT_EQ(u.console.out + u.console.err, "");
  EXPECT_TRUE(u.output == data);
}

TEST(UnpackMemberToFile, EmptyContentUnknownMethodAndArchiveEndLeaveAnEmptyFile) {
  // The message gives the method's fourth character as a number: '6' is 54, and E9 must come out
  // as 233, not as a negative value. The size 0 case has two packed bytes, yet no output is due.
  const struct {
    const char* what;
    Bytes image;
    const char* err;
  } cases[] = {
      {"size 0", MakeMember("-lh5-", Bytes{0x12, 0x34}, 0), ""},
      {"-lh6-", MakeMember("-lh6-", RandomBytes(40, 1), 40), "Unknown method: 54\n"},
      {"-lh\\xE9-", MakeMember("-lh\xE9-", RandomBytes(40, 1), 40), "Unknown method: 233\n"},
      {"archive end", Bytes{0x00, 0xFF, 0xFF}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Ten old bytes show that the file is really emptied and not just left alone.
    WriteBytes(dir / "out.bin", Bytes(10, 1));
    WriteBytes(dir / "image.bin", c.image);
    Unpacked u = UnpackInto(dir, "image.bin", 0);
    EXPECT_FALSE(u.console.exit_code.has_value());
    EXPECT_EQ(u.console.out, "");
    EXPECT_EQ(u.console.err, c.err);
    EXPECT_TRUE(u.output_exists);
    EXPECT_TRUE(u.output.empty());
  }
}

TEST(UnpackMemberToFile, StopsWithTheReadersMessagesBeforeAnyOutputOnHeaderFailures) {
  Bytes bad_sum = MakeMember("-lh0-", Bytes(16, 'z'), 16);
  // Byte 1 of the header is its checksum; flipping the lowest bit puts it off by one.
  bad_sum[1] ^= 0x01;
  const Bytes member = MakeMember("-lh0-", Bytes(16, 'z'), 16);
  // The offset 0xFFFFFFF0 lies near the top of 32 bits: adding 33 there would wrap to 17, inside
  // the image. The lone byte 33 announces a header of which nothing follows.
  const struct {
    const char* what;
    Bytes image;
    uint32_t offset;
    const char* out;
  } cases[] = {
      {"wrong checksum", bad_sum, 0, "Header sum error\n"},
      {"offset at the end", member, static_cast<uint32_t>(member.size()), "Can't read\n"},
      {"offset beyond the end", member, 0xFFFFFFF0u, "Can't read\n"},
      {"header cut short", Bytes(member.begin(), member.begin() + 20), 0, "Can't read\n"},
      {"size byte alone", Bytes{33}, 0, "Can't read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Unpacked u = UnpackImage(dir, c.image, c.offset);
    EXPECT_EQ(u.console.exit_code, std::optional<int>(1));
    EXPECT_EQ(u.console.out, c.out);
    EXPECT_EQ(u.console.err, "");
    // The header is read before the output is created, so no empty file stays behind.
    EXPECT_FALSE(u.output_exists);
  }
  ScratchDir dir;
  Unpacked missing = UnpackInto(dir, "none.bin", 0);
  EXPECT_EQ(missing.console.exit_code, std::optional<int>(1));
  EXPECT_EQ(missing.console.out, "Can't read\n");
  EXPECT_FALSE(missing.output_exists);
}

TEST(UnpackMemberToFile, FailuresInTheDataKeepThePiecesBefore) {
  // A stored member of 8192 + 100 bytes whose data holds only 8192 + 50: the first piece
  // is written, then the run stops.
  const Bytes data = RandomBytes(8192 + 50, 4);
  ScratchDir dir;
  Unpacked u = UnpackImage(dir, MakeMember("-lh0-", data, 8192 + 100));
  EXPECT_EQ(u.console.exit_code, std::optional<int>(1));
  EXPECT_EQ(u.console.out, "Can't read\n");
  // The second piece needs 100 bytes and finds 50; none of those 50 reach the file.
  ASSERT_EQ(u.output.size(), 8192u);
  EXPECT_TRUE(std::equal(u.output.begin(), u.output.end(), data.begin()));

  // A first block whose length code declares 20 lengths: 16 bits of item count, then 10100.
  Unpacked bad = UnpackImage(dir, MakeMember("-lh5-", Bytes{0x00, 0x64, 0xA0, 0x00}, 100));
  // The table of code lengths in -lh5- has room for 19 entries, so 20 is refused.
  EXPECT_EQ(bad.console.exit_code, std::optional<int>(1));
  EXPECT_EQ(bad.console.out, "Bad table\n");
  // By the time the table is read the output has been created, unlike after a header failure.
  EXPECT_TRUE(bad.output_exists);
  EXPECT_TRUE(bad.output.empty());
}

}  // namespace
}  // namespace bioslogo::app
