// SPDX-License-Identifier: GPL-3.0-or-later
// The codec with files, as the runs and biostool use it: the member reader's output file,
// the member writer's member file, their console lines, the messages of their stops and
// what stays on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "classic/member_files.h"
#include "core/format.h"
#include "files/temp_files.h"
#include "lzh/header.h"
#include "lzh/member_reader.h"
#include "lzh/member_writer.h"
#include "support/test_support.h"

namespace bioslogo::classic {
namespace {

using bioslogo::testing::Capture;
using bioslogo::testing::Captured;
using bioslogo::testing::ReadBytes;
using bioslogo::testing::ScratchDir;
using bioslogo::testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

Bytes MakeMember(const char method[5], const Bytes& data, uint32_t original_size) {
  lzh::LzhHeader h;
  lzh::BuildLzhHeader(h, method, static_cast<uint32_t>(data.size()), original_size,
                      lzh::ParseLoadAddress(core::kLogoLoadAddress), "DATA.BIN", 0);
  Bytes out(h.bytes, h.bytes + lzh::LzhHeaderTotal(h));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

struct Unpacked {
  Captured console;
  bool output_exists = false;
  Bytes output;
};

Unpacked UnpackInto(const ScratchDir& dir, const std::string& image_name, uint32_t offset) {
  Unpacked u;
  u.console = Capture([&] {
    OrEndRun(DecodeMemberToFile((dir / image_name).string(), offset, (dir / "out.bin").string()));
  });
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
  Bytes image(40, 0xFF);
  const Bytes member = MakeMember("-lh0-", data, 20000);
  image.insert(image.end(), member.begin(), member.end());
  WriteBytes(dir / "image.bin", image);
  WriteBytes(dir / "out.bin", Bytes(30000, 1));
  Unpacked u = UnpackInto(dir, "image.bin", 40);
  EXPECT_FALSE(u.console.exit_code.has_value());
  EXPECT_EQ(u.console.out + u.console.err, "");
  EXPECT_TRUE(u.output == data);
}

TEST(UnpackMemberToFile, EmptyContentUnknownMethodAndArchiveEndLeaveAnEmptyFile) {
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
  bad_sum[1] ^= 0x01;
  const Bytes member = MakeMember("-lh0-", Bytes(16, 'z'), 16);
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
  ASSERT_EQ(u.output.size(), 8192u);
  EXPECT_TRUE(std::equal(u.output.begin(), u.output.end(), data.begin()));

  // A first block whose length code declares 20 lengths: 16 bits of item count, then 10100.
  Unpacked bad = UnpackImage(dir, MakeMember("-lh5-", Bytes{0x00, 0x64, 0xA0, 0x00}, 100));
  EXPECT_EQ(bad.console.exit_code, std::optional<int>(1));
  EXPECT_EQ(bad.console.out, "Bad table\n");
  EXPECT_TRUE(bad.output_exists);
  EXPECT_TRUE(bad.output.empty());
}

// ---- the member writer ----

struct PackedFile {
  Captured console;
  std::optional<PackOutcome> outcome;
  Bytes member;
};

PackedFile PackInScratch(const ScratchDir& dir, const Bytes& input, const std::string& name) {
  WriteBytes(dir / "input.bin", input);
  testing::CurrentDirectory in(dir.path());  // temporary names go there
  PackedFile p;
  std::string member_file;
  p.console = Capture([&] {
    MemberFile packed = OrEndRun(PackMemberFile("input.bin", name));
    p.outcome = packed.outcome;
    member_file = packed.name;
  });
  EXPECT_FALSE(member_file.empty());
  EXPECT_TRUE(files::IsTempFileRegistered(member_file));
  p.member = ReadBytes(member_file);
  files::RemoveTempFile(member_file);
  return p;
}

Bytes Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "row " + std::to_string(i % 37) + " of the logo\n";
  s.resize(n);
  return {s.begin(), s.end()};
}

// The member file, field by field against the level-1 header's layout: its method and
// packed size as given, the load address 4000:0000, the name as stored, the CRC-16 of the
// whole input (the tests' own), the data (a stored one is the input itself, a packed one
// decodes to it) and the end byte.
void ExpectMemberFile(const Bytes& member, const Bytes& input, const std::string& name,
                      const std::string& method, uint32_t packed_size) {
  const size_t n = name.size();
  const size_t total = 27 + n;  // size byte to the next extended header's size
  ASSERT_EQ(member.size(), total + packed_size + 1);
  EXPECT_EQ(member[0], 25 + n);
  unsigned sum = 0;
  for (size_t i = 2; i < total; ++i) sum += member[i];
  EXPECT_EQ(member[1], sum & 0xFF);
  EXPECT_EQ(std::string(member.begin() + 2, member.begin() + 7), method);
  auto le32 = [&](size_t at) {
    return member[at] | uint32_t{member[at + 1]} << 8 | uint32_t{member[at + 2]} << 16 |
           uint32_t{member[at + 3]} << 24;
  };
  EXPECT_EQ(le32(7), packed_size);
  EXPECT_EQ(le32(11), input.size());
  EXPECT_EQ(Bytes(member.begin() + 15, member.begin() + 22),
            (Bytes{0x00, 0x00, 0x00, 0x40, 0x20, 0x01, static_cast<uint8_t>(n)}));
  EXPECT_EQ(std::string(member.begin() + 22, member.begin() + 22 + static_cast<long>(n)), name);
  EXPECT_EQ(member[22 + n] | unsigned{member[23 + n]} << 8, testing::ReferenceCrc16(input));
  EXPECT_EQ(
      Bytes(member.begin() + 24 + static_cast<long>(n), member.begin() + 27 + static_cast<long>(n)),
      (Bytes{0x20, 0x00, 0x00}));
  EXPECT_EQ(member.back(), 0x00);
  const Bytes data(member.begin() + static_cast<long>(total), member.end() - 1);
  if (method == "-lh0-") {
    EXPECT_TRUE(data == input);
  } else {
    core::Result<lzh::UnpackedMember> unpacked = lzh::UnpackMember(member, 0, 1u << 24);
    ASSERT_TRUE(unpacked.ok());
    EXPECT_TRUE(unpacked->data == input);
  }
}

TEST(PackMemberToFile, WritesThePackedMemberWithItsConsoleLines) {
  const struct {
    const char* what;
    Bytes input;
    std::string name;
    std::string out;
    const char* err;
    const char* method;
    uint32_t packed_size;
  } cases[] = {
      {"empty", {}, "LOGO.BMP", "Adding LOGO.BMP  0.0%\n", "", "-lh0-", 0},
      {"random", RandomBytes(10000, 1), "LOGO.BMP", "Adding LOGO.BMP  100.0%\n", ".", "-lh0-",
       10000},
      // 394 packed bytes of 50000 (7.88 tenths of a percent) and 130 of 3000 (43.3), the
      // encoder's sizes, rounded by hand.
      {"text", Text(50000), "LOGO.BMP", "Adding LOGO.BMP  0.8%\n", "......", "-lh5-", 394},
      {"a long name, shown as stored", Text(3000), std::string(300, 'N'),
       "Adding " + std::string(229, 'N') + "  4.3%\n", "", "-lh5-", 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    PackedFile p = PackInScratch(dir, c.input, c.name);
    ExpectMemberFile(p.member, c.input, c.name.substr(0, 229), c.method, c.packed_size);
    EXPECT_EQ(p.console.out, c.out);
    EXPECT_EQ(p.console.err, c.err);
    EXPECT_EQ(p.outcome, PackOutcome::kPacked);
    EXPECT_FALSE(p.console.exit_code.has_value());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"input.bin"});
  }
}

TEST(PackMemberToFile, MissingInputLeavesAnEmptyMemberFileAndSaysSo) {
  ScratchDir dir;
  testing::CurrentDirectory in(dir.path());  // temporary names go there
  std::string member_file;
  std::optional<PackOutcome> outcome;
  Captured c = Capture([&] {
    MemberFile packed = OrEndRun(PackMemberFile("absent.bin", "LOGO.BMP"));
    outcome = packed.outcome;
    member_file = packed.name;
  });
  EXPECT_FALSE(c.exit_code.has_value());
  EXPECT_EQ(c.err, "Can't open absent.bin\n");
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(outcome, PackOutcome::kInputNotOpened);
  ASSERT_FALSE(member_file.empty());
  EXPECT_TRUE(std::filesystem::exists(member_file));
  EXPECT_EQ(std::filesystem::file_size(member_file), 0u);
  files::RemoveTempFile(member_file);
}

}  // namespace
}  // namespace bioslogo::classic
