// SPDX-License-Identifier: GPL-3.0-or-later
// Both programs keep the 8-bit sum of an image that they change: a boot block that checks
// the sum of the module area stops the board otherwise. For each shape of image and each
// change, the result has the sum of the image before (literals added up once with an
// independent tool), walks to the same members, and differs from the image the description
// lays out in the one balance byte only: the new logo member's trailer, or after a clear the
// last 0xFF of the free run where the logo was.
#include <algorithm>
#include <string>
#include <vector>

#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::kChainEnd;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::SumKept;
using testing::WriteBytes;
using Image = std::vector<uint8_t>;

struct Shape {
  const char* name;
  Image bytes;
  uint32_t pos;      // where the logo is, or where a new one goes
  uint32_t old_len;  // the old logo's record, 0 without one
  unsigned sum;      // the 8-bit sum of `bytes`, added up outside this system
};

Image Resynchronised() {
  Image image(0x10000, 0x11);  // no header checks out here: the chain is found at 0x10000
  const Image chain = testing::ImageWithoutLogo();
  image.insert(image.end(), chain.begin(), chain.end());
  return image;
}

std::vector<Shape> Shapes() {
  const Image sample = testing::SampleImage();
  return {
      {"sample", sample, testing::ChainEnd(sample), 0, 32},
      {"without a logo", testing::ImageWithoutLogo(), kChainEnd, 0, 111},
      {"with a logo", testing::ImageWithMember(testing::MemberFile(400, 0x44)), kChainEnd, 400, 62},
      {"resynchronised", Resynchronised(), 0x10000 + kChainEnd, 0, 111},
      {"logo replaced by a longer one", testing::ImageWithMember(testing::MemberFile(40, 0x66)),
       kChainEnd, 40, 130},
      {"logo replaced by a shorter one", testing::ImageWithMember(testing::MemberFile(3000, 0x77)),
       kChainEnd, 3000, 34},
  };
}

// `image` with its logo record set to 0xFF, as the walk wipes it.
Image Wiped(Image image, const Shape& s) {
  std::fill_n(image.begin() + s.pos, s.old_len, 0xFF);
  return image;
}

// The last 0xFF of the run that starts at `pos`.
size_t LastFree(const Image& image, size_t pos) {
  size_t at = pos;
  while (at + 1 < image.size() && image[at + 1] == 0xFF) ++at;
  return at;
}

// The programs' commands for one change of bios.bin in the current directory.
struct Program {
  const char* name;
  std::vector<std::string> insert;
  std::vector<std::string> clear;
  ProcessResult Run(const std::vector<std::string>& args, const ScratchDir& dir) const {
    return std::string(name) == "bioslogo" ? testing::RunBioslogo(args, dir.path())
                                           : testing::RunBiostool(args, dir.path());
  }
};

std::string WalkJson(const Image& image) {
  ScratchDir dir;
  WriteBytes(dir / "w.bin", image);
  return testing::RunBiostool({"walk", "--json", "w.bin"}, dir.path()).out;
}

TEST(ImageSum, InsertAndClearKeepTheSumAndChangeOneByteMore) {
  const testing::TestBitmap bitmap = testing::SmallBitmap();
  const Image member = testing::PackWithBiostool(testing::LogoDataOf(bitmap, 0), "logo.bmp").bytes;
  // Longer than the 40-byte old logo, shorter than the 3000-byte one.
  ASSERT_GT(member.size(), 40u);
  ASSERT_LT(member.size(), 3000u);
  const Program programs[] = {
      {"bioslogo", {"bios.bin", "logo.bmp"}, {"bios.bin", "/c"}},
      // The test images' system modules lack the code that shows a bitmap (the sample's
      // holds it); the check is not what this test is about.
      {"biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, {"clear", "bios.bin"}},
  };
  for (const Shape& s : Shapes()) {
    EXPECT_EQ(testing::Sum8(s.bytes), s.sum) << s.name;
    const Image wiped = Wiped(s.bytes, s);
    // As the description lays them out, then with the one balance byte.
    const Image described_insert = testing::WithMemberAt(wiped, s.pos, member);
    const Image inserted = SumKept(described_insert, s.bytes, s.pos + member.size() - 1);
    const Image cleared = SumKept(wiped, s.bytes, LastFree(wiped, s.pos));
    const Image described_after_clear = testing::WithMemberAt(cleared, s.pos, member);
    const Image inserted_after_clear =
        SumKept(described_after_clear, s.bytes, s.pos + member.size() - 1);
    struct Op {
      const char* name;
      std::vector<const std::vector<std::string>*> steps;
      const Image& described;
      const Image& expected;
    };
    for (const Program& p : programs) {
      const Op ops[] = {
          {"insert", {&p.insert}, described_insert, inserted},
          {"clear", {&p.clear}, wiped, cleared},
          {"insert after clear",
           {&p.clear, &p.insert},
           described_after_clear,
           inserted_after_clear},
          {"the same bitmap twice", {&p.insert, &p.insert}, described_insert, inserted},
      };
      for (const Op& op : ops) {
        SCOPED_TRACE(std::string(s.name) + ", " + p.name + ", " + op.name);
        ScratchDir dir;
        WriteBytes(dir / "bios.bin", s.bytes);
        WriteBytes(dir / "logo.bmp", bitmap.Bytes());
        for (const std::vector<std::string>* args : op.steps) {
          ProcessResult r = p.Run(*args, dir);
          EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        }
        const Image after = ReadBytes(dir / "bios.bin");
        EXPECT_EQ(testing::Sum8(after), s.sum);
        EXPECT_TRUE(after == op.expected);
        EXPECT_EQ(WalkJson(after), WalkJson(op.described));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "logo.bmp"}));
      }
    }
  }
}

}  // namespace
}  // namespace bioslogo
