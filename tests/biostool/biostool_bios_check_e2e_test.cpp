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

// An "-lh5-" system module (5000:0000) of `code` between other bytes; with `at_end`, the
// last piece of code is the module's last bytes.
Image SystemModule(const std::vector<Image>& code, bool at_end = false) {
  Image content(3000, 0x90);
  size_t at = 500;
  for (const Image& c : code) {
    std::copy(c.begin(), c.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
    at += 700;
  }
  if (at_end && !code.empty()) {
    content.resize(at - 700);
    content.insert(content.end(), code.back().begin(), code.back().end());
  }
  core::Result<lzh::PackedMember> packed = lzh::PackMember(content, "SYSTEM.BIN");
  EXPECT_TRUE(packed);
  Image module = std::move(packed->bytes);
  module.pop_back();  // the member file's 0x00 end
  core::WriteLe16(module.data() + 17, 0x5000);
  module[1] = lzh::HeaderChecksum(module.data() + 2, module[0]);
  return module;
}

// An image whose first member is that system module, then 0xFF free space.
Image WithSystemModule(const std::vector<Image>& code, bool at_end = false) {
  Image image = SystemModule(code, at_end);
  image.push_back(0x00);  // the two trailer bytes
  image.push_back(0x00);
  image.resize(image.size() + 8000, 0xFF);
  image.resize(image.size() + 16, 0x00);
  return image;
}

// An image whose chain holds no system module: it stands behind the free space, on the
// next 64 KiB boundary, one byte of its header changed first (its checksum set again with
// `sum`).
Image OutsideTheChain(Image module, size_t change_at = 0, uint8_t value = 0, bool sum = true) {
  if (change_at != 0) {
    module[change_at] = value;
    if (sum) module[1] = lzh::HeaderChecksum(module.data() + 2, module[0]);
  }
  testing::ImageBuilder b;
  b.Member("EXT.ROM", 0xE000, 0x0000, 120);
  b.PadTo(0x10000, 0xFF);
  b.Append(module);
  b.Fill(2, 0x00);
  b.Fill(16, 0x00);
  return b.bytes;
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
  const Image all = SystemModule({kSetMode, kModeFacts, kBitCount});
  const Case cases[] = {
      {"all three", WithSystemModule({kSetMode, kModeFacts, kBitCount}), BitmapLogoCode::kFound},
      {"no mode facts", WithSystemModule({kSetMode, kBitCount}), BitmapLogoCode::kMissing},
      {"no bit count check", WithSystemModule({kSetMode, kModeFacts}), BitmapLogoCode::kMissing},
      {"none", WithSystemModule({}), BitmapLogoCode::kMissing},
      {"stored module without them", testing::ImageWithoutLogo(), BitmapLogoCode::kMissing},
      {"the bit count check as the module's last bytes",
       WithSystemModule({kSetMode, kModeFacts, kBitCount}, true), BitmapLogoCode::kFound},
      {"no system module", NoSystemModule(), BitmapLogoCode::kUnknown},
      {"outside the chain", OutsideTheChain(all), BitmapLogoCode::kFound},
      {"outside the chain, without the code", OutsideTheChain(SystemModule({kSetMode})),
       BitmapLogoCode::kMissing},
      // The packed size (offset 7) one byte more than the image holds behind the header.
      {"outside the chain, its data past the image's end",
       OutsideTheChain(all, 9, static_cast<uint8_t>(all[9] + 1)), BitmapLogoCode::kUnknown},
      {"outside the chain, its header sum wrong", OutsideTheChain(all, 15, 0x01, false),
       BitmapLogoCode::kUnknown},
      {"outside the chain at another load address", OutsideTheChain(all, 15, 0x01),
       BitmapLogoCode::kUnknown},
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
    // The JSON's can_take_logo and problem, which agree with the refusal.
    const char* can_take_logo = "true";
    const char* problem = "null";
  };
  const Case cases[] = {
      {"shows", WithSystemModule({kSetMode, kModeFacts, kBitCount}),
       "board:    this BIOS shows bitmap logos", "new logo: can be put in", "true", 0, ""},
      {"shows, its system module outside the chain",
       OutsideTheChain(SystemModule({kSetMode, kModeFacts, kBitCount})),
       "board:    this BIOS shows bitmap logos", "new logo: can be put in", "true", 0, ""},
      {"shows none", testing::ImageWithoutLogo(),
       "board:    this BIOS shows no bitmap logo: a logo put in would not be shown, and some "
       "boards stop on it",
       "new logo: refused, the board would not show it (--no-bios-check puts it in)", "false", 1,
       refusal, "false", "\"no_bitmap_logo_code\""},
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
    EXPECT_NE(json.out.find(std::string("\"can_take_logo\": ") + c.can_take_logo + ",\n"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(std::string("\"problem\": ") + c.problem + ",\n"), std::string::npos)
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

// A failing insertion is one line: the warning of a BIOS not known to show a bitmap logo
// comes only once the logo is in.
TEST(BiostoolBiosCheck, AFailureIsOneLineWithoutTheWarning) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", NoSystemModule());
  WriteBytes(dir / "notes.txt", Image{'n', 'o', 't', 'e', 's', '\n'});
  ProcessResult r = RunBiostool({"insert", "bios.bin", "notes.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "notes.txt: the file is not a picture of a kind that is read (JPEG, PNG, WebP, GIF, "
            "TIFF, HEIF, AVIF or BMP)\n");
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), NoSystemModule());
}

}  // namespace
}  // namespace bioslogo
