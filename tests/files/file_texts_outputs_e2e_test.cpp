// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands tell and keep, end to end: texts from files reach the terminal escaped,
// other names of an image are told about, existing outputs are kept unless --force, and a
// logo in another format can be saved first and is not taken away without a word.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_json.h"
#include "files/file_safety_test_support.h"
#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using namespace file_safety;  // NOLINT(google-build-using-namespace)

TEST(EscapedTexts, NamesFromFilesReachTheTerminalEscaped) {
  ScratchDir dir;
  const std::string hostile = std::string("\x1b]0;owned\x07\x1b[2J", 14);
  WriteBytes(dir / "bios.bin", ImageWithOtherLogo(300, hostile));
  WriteBytes(dir / "nul.bin", ImageWithOtherLogo(300, std::string("LOGO.BMP\0\0\0\0", 12)));
  const std::string odd_name =
      "a\x1b[2Jb\xc2\x9b"
      "c\xc3\xa9.bin";
  WriteBytes(dir / odd_name, ImageWithOtherLogo());
  WriteBytes(dir / "w\x1b[2J.bin", SampleImage());       // no logo: walk's finding names the image
  WriteBytes(dir / "b\\x1B.bin", ImageWithOtherLogo());  // the text of an escape, not Esc
  WriteBytes(dir / "logo.bmp", SmallBitmap().Bytes());
  struct Case {
    std::vector<std::string> args;
    std::string line;  // a line that the output holds
  };
  const std::vector<Case> cases = {
      {{"info", "bios.bin"},
       "logo:     at offset 239 (0x000000EF), -lh0-, 300 bytes packed, 300 bytes unpacked, "
       "named \\x1B]0;owned\\x07\\x1B[2J\n"},
      {{"info", "nul.bin"},
       "logo:     at offset 239 (0x000000EF), -lh0-, 300 bytes packed, 300 bytes unpacked, "
       "named LOGO.BMP\n"},
      {{"info", odd_name}, "image:    a\\x1B[2Jb\\xC2\\x9Bc\xc3\xa9.bin, 16,975 bytes\n"},
      {{"walk", "w\x1b[2J.bin"}, "The w\\x1B[2J.bin bios has no added logo!\n"},
      {{"info", "b\\x1B.bin"}, "image:    b\\x5Cx1B.bin, 16,975 bytes\n"},
      {{"convert", "logo.bmp", "c\x1b[2J.bmp"}, "c\\x1B[2J.bmp: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ProcessResult r = RunProgram("biostool", c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
  // A failure line names the file escaped too.
  ProcessResult r = RunProgram("biostool", {"show", odd_name}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("a\\x1B[2Jb\\xC2\\x9Bc\xc3\xa9.bin: ", 0), 0u) << r.err;
}

TEST(EscapedTexts, PrintableNameEscapesControlsAndBytesThatAreNoUtf8) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain name.bin", "plain name.bin"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\x7f", "tab\\x09here\\x7F"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xC2\\x80\\xC2\\x9F\xc2\xa0"},  // C1 in UTF-8; NBSP stays
      {"\x9b"
       "2J",
       "\\x9B2J"},                                                       // a lone C1 byte
      {"\xe6\x97\xa5\xf0\x9f\x98\x80", "\xe6\x97\xa5\xf0\x9f\x98\x80"},  // CJK and emoji stay
      {"\xc0\xaf\xed\xa0\x80\xff", "\\xC0\\xAF\\xED\\xA0\\x80\\xFF"},    // no UTF-8
      {"back\\slash", "back\\x5Cslash"},  // so that the text \x1B cannot pass for an escape
  };
  for (const auto& c : cases) EXPECT_EQ(engine::PrintableName(c.name), c.shown) << c.shown;
}

TEST(HardLinks, TheOtherNamesOfAnEditedImageAreToldAbout) {
  const struct {
    std::vector<std::string> others;
    std::string line;
  } cases[] = {
      {{"second.bin"}, "bios.bin: the other name of this file keeps the old image\n"},
      {{"second.bin", "third.bin"},
       "bios.bin: the other 2 names of this file keep the old image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    const Bytes image = ImageWithOtherLogo();
    WriteInputs(dir, image);
    for (const std::string& other : c.others) fs::create_hard_link(dir / "bios.bin", dir / other);
    ProcessResult r = RunProgram("biostool", {"clear", "bios.bin"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line +
                         "bios.bin: the old logo (300 bytes in another format) was removed; "
                         "`biostool get --raw` on a copy of the old image keeps it\n");
    for (const std::string& other : c.others) EXPECT_EQ(ReadBytes(dir / other), image);
    EXPECT_NE(ReadBytes(dir / "bios.bin"), image);
  }
}

TEST(ExistingOutputs, EveryCommandKeepsAnExistingFileUnlessForced) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the existing file
  };
  const std::vector<Case> cases = {
      {{"convert", "logo.bmp", "out.bmp"}, "out.bmp"},
      {{"convert", "logo.bmp", "new.bmp", "--preview", "out.png"}, "out.png"},
      {{"sample", "out", "new.bmp"}, "out"},
      {{"sample", "new.bin", "out"}, "out"},
      {{"pack", "logo.bmp", "out", "LOGO.BMP"}, "out"},
      {{"unpack", "bios.bin", "0", "out"}, "out"},
      {{"render", "data.bin", "out"}, "out"},
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "out"}, "out"},
      {{"clear", "bios.bin", "--output", "out"}, "out"},
      {{"get", "bios.bin", "out", "--raw"}, "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Each run gets a fresh directory, so a file made without --force cannot influence the run
    // with it.
    for (const bool force : {false, true}) {
      ScratchDir dir;
      const Bytes image = ImageWithOtherLogo();
      WriteInputs(dir, image);
      // Input for the render case alone; the other commands do not name it.
      WriteBytes(dir / "data.bin", LogoDataOf(SmallBitmap(), 0));
      WriteBytes(dir / c.out, {'k', 'e', 'e', 'p'});
      std::vector<std::string> args = c.args;
      if (force) args.emplace_back("--force");
      ProcessResult r = RunProgram("biostool", args, dir.path());
      if (!force) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.out + " exists; --force replaces it\n");
        EXPECT_EQ(ReadText(dir / c.out), "keep");
        // This matters for the cases with two outputs. For `sample new.bin out` only the second
        // name is taken, yet new.bin must not be left behind either: a refusal leaves none of the
        // outputs, whichever name caused it.
        EXPECT_FALSE(fs::exists(dir / "new.bmp") || fs::exists(dir / "new.bin"));
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(ReadText(dir / c.out), "keep");
      }
      // This holds for forced runs too, because insert and clear are given --output here and must
      // leave their input alone.
      EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
    }
  }
  // get without --raw, as it always has.
  ScratchDir dir;
  // The logo in this image is one that get cannot save as a picture, yet the expected message is
  // about out.png: the existing name is reported first.
  WriteInputs(dir, ImageWithOtherLogo());
  WriteBytes(dir / "out.png", {'k'});
  ProcessResult r = RunProgram("biostool", {"get", "bios.bin", "out.png"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "out.png exists; --force replaces it\n");
}

TEST(OtherFormatLogo, GetRawSavesItAndAnEditSaysItIsGone) {
  ScratchDir dir;
  WriteInputs(dir, ImageWithOtherLogo(300));
  ProcessResult got = RunProgram("biostool", {"get", "bios.bin", "old.logo", "--raw"}, dir.path());
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(ReadBytes(dir / "old.logo"), Bytes(300, kMemberFill));
  // info and get say what the logo is and how to keep it.
  const std::string other =
      "in another format (300 bytes), not a bitmap; `biostool get --raw` saves it";
  ProcessResult info = RunProgram("biostool", {"info", "bios.bin"}, dir.path());
  EXPECT_NE(info.out.find("\npicture:  " + other + "\n"), std::string::npos) << info.out;
  ProcessResult as_picture = RunProgram("biostool", {"get", "bios.bin", "old.bmp"}, dir.path());
  EXPECT_EQ(as_picture.exit_code, 1);
  EXPECT_EQ(as_picture.err,
            "bios.bin: the logo cannot be saved as a picture: it is " + other + "\n");

  struct Case {
    std::vector<std::string> args;
    bool other_format;  // the image's logo is one `get` cannot save as a picture
    std::string err;
    uint16_t bits = 0;  // the old logo: a bitmap of this depth instead of other data
  };
  const std::string gone =
      " (300 bytes in another format) was %s; `biostool get --raw` on a copy of the old image "
      "keeps it\n";
  auto told = [&](const char* image, const char* how) {
    std::string text = gone;
    text.replace(text.find("%s"), 2, how);
    return std::string(image) + ": the old logo" + text;
  };
  const std::vector<Case> cases = {
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, true, told("bios.bin", "replaced")},
      // With --output, the new image is named, and the image keeps its old logo.
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "new.bin"},
       true,
       "new.bin: the old logo (300 bytes in another format) was replaced; bios.bin keeps its old "
       "logo (`biostool get --raw` saves it)\n"},
      {{"clear", "bios.bin"}, true, told("bios.bin", "removed")},
      // A bitmap of another depth is a logo that `get` cannot save as a picture either.
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check"},
       true,
       told("bios.bin", "replaced"),
       4},
      {{"clear", "bios.bin"}, true, told("bios.bin", "removed"), 24},
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, false, ""},
      {{"clear", "bios.bin"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.other_format ? "" : ", 8-bit logo"));
    ScratchDir d;
    Bytes image = ImageWithOtherLogo(300);
    if (c.bits != 0) {
      // The logo's stored data (its 300 bytes of fill) begins with a bitmap's headers.
      TestBitmap deep;
      deep.bits = c.bits;
      const Bytes headers = deep.Bytes();
      const auto data = std::search_n(image.begin() + 240, image.end(), 300, kMemberFill);
      std::copy(headers.begin(), headers.begin() + 54, data);
    }
    WriteInputs(d, image);
    if (!c.other_format) {
      ASSERT_EQ(
          RunProgram("biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, d.path())
              .exit_code,
          0);
    }
    ProcessResult r = RunProgram("biostool", c.args, d.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    if (c.args.back() == "new.bin") {
      EXPECT_EQ(ReadBytes(d / "bios.bin"), image);
    }
  }
}

}  // namespace
}  // namespace bioslogo::testing
