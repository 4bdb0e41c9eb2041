// SPDX-License-Identifier: GPL-3.0-or-later
// biostool unpack IMAGE OFFSET OUTPUT, run as a process in a scratch directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/format.h"
#include "lzh/header.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Runs biostool unpack on images built in memory and checks the exit code, both output streams and
// the files left behind. StoredMember makes a member, ImageWith places it at offset 48, and Unpack
// starts the tool in the scratch directory that holds the image. Success is exit code 0 without a
// word, wrong arguments give 2 with the text below, and a file or member that cannot be used gives
// 1 with a line naming the file. The last test takes its member from the shared corpus instead.
const char kUsage[] =
    "biostool unpack: unpack takes IMAGE OFFSET OUTPUT\nTry 'biostool unpack --help'.\n";

// The data goes in as it is whatever the method says, and both sizes in the header are its length.
// With "-lh0-" that is a proper stored member; with another method the header is well formed but
// the data was never packed that way, which the failure cases make use of.
Bytes StoredMember(const char method[5], const Bytes& data) {
  lzh::LzhHeader h;
  lzh::BuildLzhHeader(h, method, static_cast<uint32_t>(data.size()),
                      static_cast<uint32_t>(data.size()),
                      lzh::ParseLoadAddress(core::kLogoLoadAddress), "LOGO.BMP", 0);
  Bytes out(h.bytes, h.bytes + lzh::LzhHeaderTotal(h));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An image of 0x30 bytes of 0xFF, the member, and free space behind it.
Bytes ImageWith(const Bytes& member) {
  // 0x30 is 48, the offset that the tests pass in both notations.
  Bytes image(0x30, 0xFF);
  image.insert(image.end(), member.begin(), member.end());
  image.insert(image.end(), 200, 0xFF);
  return image;
}

ProcessResult Unpack(const ScratchDir& dir, const std::vector<std::string>& args) {
  testing::ProcessOptions options;
  options.cwd = dir.path();
  std::vector<std::string> all = {"unpack"};
  all.insert(all.end(), args.begin(), args.end());
  return testing::RunProcess(testing::BiostoolBinary(), all, options);
}

TEST(BiostoolUnpack, WritesTheMemberAtADecimalOrHexadecimalOffset) {
  Bytes data;
  // The cast keeps the low byte, so the values wrap: 37 * 7 = 259 is stored as 3.
  for (int i = 0; i < 10000; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", ImageWith(StoredMember("-lh0-", data)));
  // Four spellings of the same offset, with either case of the x and with leading zeros.
  for (const char* offset : {"48", "0x30", "0X30", "0x0030"}) {
    SCOPED_TRACE(offset);
    // The second and later offsets write over the output of the first.
    ProcessResult r = Unpack(dir, {"bios.bin", offset, "out.bin", "--force"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(dir / "out.bin") == data);
  }
  // Only the image and the output are there: nothing temporary is left.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "out.bin"}));
}

TEST(BiostoolUnpack, RefusesOtherOffsetsAndArgumentCounts) {
  ScratchDir dir;
  // The member is a good one, so a refusal can only come from the arguments.
  WriteBytes(dir / "bios.bin", ImageWith(StoredMember("-lh0-", Bytes(10, 1))));
  // The two large numbers are both 2^32, one more than an offset of 32 bits can hold; 4294967295
  // is still taken as an offset, as a case of the next test shows.
  const std::vector<std::vector<std::string>> cases = {
      {"bios.bin", "", "out.bin"},
      {"bios.bin", "0x", "out.bin"},
      {"bios.bin", "12z", "out.bin"},
      {"bios.bin", "-1", "out.bin"},
      {"bios.bin", "+48", "out.bin"},
      {"bios.bin", "0x1G", "out.bin"},
      {"bios.bin", " 48", "out.bin"},
      {"bios.bin", "4294967296", "out.bin"},
      {"bios.bin", "0x100000000", "out.bin"},
      {"bios.bin", "48"},
      {"bios.bin", "48", "out.bin", "more"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "");
    ProcessResult r = Unpack(dir, args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"});
}

// A member that gives no data ends with one failure line and leaves the output as it was,
// --force or not; a member that declares more than a logo holds is refused as get refuses it,
// before anything is decoded.
TEST(BiostoolUnpack, AMemberThatGivesNoDataChangesNothing) {
  ScratchDir dir;
  Bytes bad_sum = StoredMember("-lh0-", Bytes(10, 1));
  // Changes the checksum byte alone, so the header no longer agrees with it.
  bad_sum[1] ^= 0xFF;
  Bytes huge = StoredMember("-lh0-", Bytes(10, 1));
  core::WriteLe32(huge.data() + core::kLzhOriginalSizeAt, 0xFFFFFFFFu);
  // Computed again after the size was changed; otherwise the wrong checksum would be reported and
  // not the size.
  huge[core::kLzhChecksumAt] = lzh::HeaderChecksum(huge.data() + core::kLzhMethodAt, huge[0]);
  Bytes cut = StoredMember("-lh0-", Bytes(300, 1));
  // The header still declares 300 bytes, of which 200 are left.
  cut.resize(cut.size() - 100);
  // cut.bin is put together without ImageWith: the 200 bytes of free space behind the member would
  // stand in for the 100 that were cut off, and the data would seem complete.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"bad_sum.bin", ImageWith(bad_sum)},
      {"lh6.bin", ImageWith(StoredMember("-lh6-", Bytes(10, 1)))},
      {"huge.bin", ImageWith(huge)},
      {"bad_table.bin", ImageWith(StoredMember("-lh5-", Bytes(40, 0xFF)))},
      {"cut.bin",
       [&] {
         Bytes image(0x30, 0xFF);
         image.insert(image.end(), cut.begin(), cut.end());
         return image;
       }()},
      {"old.out", {'O', 'L', 'D'}},
  };
  const std::string at = "the member at offset 48 ";
  // The 293 bytes of lh6.bin are 48 in front, a header of 35, 10 of data and 200 behind. The last
  // case could fail for its method too, but expects the refusal to replace old.out, so that check
  // comes before decoding.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"bad_sum.bin", "0x30", "old.out", "--force"},
       "bad_sum.bin: " + at + "cannot be decoded: the member header's checksum is wrong\n"},
      {{"lh6.bin", "0x30", "old.out", "--force"},
       "lh6.bin: " + at + "cannot be decoded: the member uses an unknown method (-lh6-)\n"},
      {{"huge.bin", "0x30", "old.out", "--force"},
       "huge.bin: " + at +
           "declares 4,294,967,295 bytes: too large to be a logo (4 MiB at most)\n"},
      {{"bad_table.bin", "0x30", "old.out", "--force"},
       "bad_table.bin: " + at +
           "cannot be decoded: the packed data is damaged (bad Huffman table)\n"},
      {{"cut.bin", "0x30", "old.out", "--force"},
       "cut.bin: " + at + "cannot be decoded: the data ends before it is complete\n"},
      {{"missing.bin", "0", "new.out"}, "missing.bin: there is no such file\n"},
      {{"lh6.bin", "4294967295", "new.out"},
       "lh6.bin: there is no member at offset 4,294,967,295: the image has 293 bytes\n"},
      {{"lh6.bin", "0x30", "old.out"}, "old.out exists; --force replaces it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // Written anew for each case, so that damage done by one run does not reach the next.
    for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
    ProcessResult r = Unpack(dir, c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // The list also shows that new.out was not created and that no temporary file stayed.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad_sum.bin", "bad_table.bin", "cut.bin",
                                                       "huge.bin", "lh6.bin", "old.out"}));
    EXPECT_EQ(ReadBytes(dir / "old.out"), (Bytes{'O', 'L', 'D'}));
  }
}

TEST(BiostoolUnpack, DecodesAReferenceLogoMember) {
  // Has to come first, because the next line dereferences the shared directory.
  BIOSLOGO_REQUIRE_SHARED();
  auto base = *testing::SharedDir() / "corpus" / "lh5-encode" / "logo-im_plasma640-0000";
  ScratchDir dir;
  // The corpus file is a bare member with no image around it, hence offset 0; the .in file beside
  // it holds the data it must decode to.
  ProcessResult r = Unpack(dir, {base.string() + ".member", "0", "logo.bin"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(ReadBytes(dir / "logo.bin") == ReadBytes(base.string() + ".in"));
}

}  // namespace
}  // namespace bioslogo
