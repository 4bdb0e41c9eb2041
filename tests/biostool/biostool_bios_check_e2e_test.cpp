// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the BIOS of an image shows a bitmap logo: the system module's code tells, `info`
// says it, and `insert` refuses an image whose BIOS shows none unless --no-bios-check is
// given; where it is not known, it inserts with a warning. bioslogo does not look.
#include <string>
#include <vector>

#include "bios/bitmap_logo_code.h"
#include "bios/module_chain.h"
#include "core/byte_order.h"
#include "lzh/header.h"
#include "lzh/member_writer.h"
#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunBiostool;
using testing::ScratchDir;
using testing::WriteBytes;
using Image = std::vector<uint8_t>;

const Image kSetMode = {0xB8, 0x02, 0x4F, 0xBB, 0x01, 0x01, 0xCD, 0x10};
const Image kModeFacts = {0xB8, 0x01, 0x4F, 0xB9, 0x01, 0x01, 0xCD, 0x10};
const Image kBitCount = {0x26, 0x8B, 0x45, 0x0E, 0x3D, 0x08, 0x00};

// An image whose first member is an "-lh5-" system module (5000:0000) of `code` between
// other bytes, then 0xFF free space.
Image WithSystemModule(const std::vector<Image>& code) {
  Image content(3000, 0x90);
  size_t at = 500;
  for (const Image& c : code) {
    std::copy(c.begin(), c.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
    at += 700;
  }
  core::Result<lzh::PackedMember> packed = lzh::PackMember(content, "SYSTEM.BIN");
  EXPECT_TRUE(packed);
  Image image = std::move(packed->bytes);
  core::WriteLe16(image.data() + 17, 0x5000);
  image[1] = lzh::HeaderChecksum(image.data() + 2, image[0]);
  image.push_back(0x00);  // the second trailer byte
  image.resize(image.size() + 8000, 0xFF);
  image.resize(image.size() + 16, 0x00);
  return image;
}

// The system module with one byte of its header changed (its checksum set again).
Image WithModuleHeaderByte(Image image, size_t at, uint8_t value) {
  image[at] = value;
  image[1] = lzh::HeaderChecksum(image.data() + 2, image[0]);
  return image;
}

Image NoSystemModule() {
  testing::ImageBuilder b;
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);
  b.Fill(8000, 0xFF);
  b.Fill(16, 0x00);
  return b.bytes;
}

TEST(BitmapLogoCode, AllThreeSequencesInTheDecodedSystemModule) {
  using bios::BitmapLogoCode;
  struct Case {
    const char* name;
    Image image;
    BitmapLogoCode found;
  };
  const Case cases[] = {
      {"all three", WithSystemModule({kSetMode, kModeFacts, kBitCount}), BitmapLogoCode::kFound},
      {"no mode facts", WithSystemModule({kSetMode, kBitCount}), BitmapLogoCode::kMissing},
      {"no bit count check", WithSystemModule({kSetMode, kModeFacts}), BitmapLogoCode::kMissing},
      {"none", WithSystemModule({}), BitmapLogoCode::kMissing},
      {"stored module without them", testing::ImageWithoutLogo(), BitmapLogoCode::kMissing},
      {"no system module", NoSystemModule(), BitmapLogoCode::kUnknown},
      // "-lh5-" is at 2 to 6: "-lh9-" is a method that no decoder knows.
      {"a method that does not decode",
       WithModuleHeaderByte(WithSystemModule({kSetMode, kModeFacts, kBitCount}), 5, '9'),
       BitmapLogoCode::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bios::WalkResult walk = bios::Walk(c.image, bios::WalkMode::kRead);
    EXPECT_EQ(bios::FindBitmapLogoCode(c.image, walk), c.found);
  }
}

TEST(BiostoolBiosCheck, InfoSaysWhatTheBoardShowsAndInsertFollowsIt) {
  const std::string refusal =
      "bios.bin: this BIOS has no code that shows a bitmap logo: the board would not show it, "
      "and some boards stop on it; --no-bios-check puts it in anyway\n";
  const std::string warning =
      "bios.bin: warning: whether this BIOS shows a bitmap logo is not known; the logo is put in "
      "all the same\n";
  struct Case {
    const char* name;
    Image image;
    std::string board;     // the board line of `info`
    std::string new_logo;  // its new logo line
    const char* json;      // bios_shows_bitmap_logo
    int insert_code;
    std::string insert_err;
  };
  const Case cases[] = {
      {"shows", WithSystemModule({kSetMode, kModeFacts, kBitCount}),
       "board:    this BIOS shows bitmap logos", "new logo: can be put in", "true", 0, ""},
      {"shows none", testing::ImageWithoutLogo(),
       "board:    this BIOS shows no bitmap logo: a logo put in would not be shown, and some "
       "boards stop on it",
       "new logo: refused, the board would not show it (--no-bios-check puts it in)", "false", 1,
       refusal},
      {"not known", NoSystemModule(),
       "board:    whether this BIOS shows a bitmap logo is not known", "new logo: can be put in",
       "null", 0, warning},
  };
  const testing::TestBitmap bitmap = testing::SmallBitmap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image);
    WriteBytes(dir / "logo.bmp", bitmap.Bytes());

    ProcessResult info = RunBiostool({"info", "bios.bin"}, dir.path());
    EXPECT_EQ(info.exit_code, 0);
    const std::vector<std::string> lines = testing::LinesOf(info.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.board);
    EXPECT_EQ(lines.back(), c.new_logo);
    ProcessResult json = RunBiostool({"info", "--json", "bios.bin"}, dir.path());
    EXPECT_NE(json.out.find(std::string("\"bios_shows_bitmap_logo\": ") + c.json + ",\n"),
              std::string::npos)
        << json.out;

    ProcessResult insert = RunBiostool({"insert", "bios.bin", "logo.bmp"}, dir.path());
    EXPECT_EQ(insert.exit_code, c.insert_code);
    EXPECT_EQ(insert.err, c.insert_err);
    EXPECT_EQ(insert.out, "");
    const Image after = ReadBytes(dir / "bios.bin");
    EXPECT_EQ(after == c.image, c.insert_code != 0);

    // --no-bios-check puts it in all the same, as bioslogo does without looking.
    WriteBytes(dir / "bios.bin", c.image);
    ProcessResult forced =
        RunBiostool({"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, dir.path());
    EXPECT_EQ(forced.exit_code, 0);
    EXPECT_EQ(forced.err, "");
    const Image by_biostool = ReadBytes(dir / "bios.bin");
    if (c.insert_code == 0) {
      EXPECT_EQ(by_biostool, after);
    }
    WriteBytes(dir / "bios.bin", c.image);
    ProcessResult classic = testing::RunBioslogo({"bios.bin", "logo.bmp"}, dir.path());
    EXPECT_EQ(classic.exit_code, 0);
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), by_biostool);
  }
}

}  // namespace
}  // namespace bioslogo
