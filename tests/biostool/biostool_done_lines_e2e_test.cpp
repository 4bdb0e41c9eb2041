// SPDX-License-Identifier: GPL-3.0-or-later
// What biostool says it did, on a real terminal (a tmux pane): insert, clear and convert end
// with one line on standard error when that is a terminal and --quiet is not given. Into a
// file nothing is added, and standard output stays as it is.
#include <regex>
#include <string>
#include <vector>

#include "png/png_writer.h"
#include "support/biostool_fixture.h"
#include "support/picture_fixtures.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace bioslogo::testing {
namespace {
using namespace pane;  // NOLINT

// Runs `command` (a shell command in `dir`) on a terminal; gives what the pane shows once it
// has ended, its "status N." line included.
std::string OnTerminal(const fs::path& tmux, const ScratchDir& dir, const std::string& command) {
  TmuxSession session(tmux, dir.path(), command + "; echo \"status $?.\"; read line", 220, 20);
  EXPECT_TRUE(session.started());
  EXPECT_TRUE(Eventually([&] { return session.Text().find("status ") != std::string::npos; }))
      << session.Text();
  return session.Text();
}

Bytes PngOf(uint32_t width, uint32_t height) {
  const convert::RgbaPicture picture = GradientPicture(width, height);
  Bytes rgb;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
               picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  core::Result<Bytes> png = png::EncodeRgb(rgb, width, height);
  EXPECT_TRUE(static_cast<bool>(png));
  return png ? *png : Bytes();
}

TEST(BiostoolDoneLines, InsertClearAndConvertSayWhatTheyDidOnATerminal) {
  const std::optional<fs::path> tmux = FindTmux();
  if (!tmux) {
    if (UnderCi()) {
      FAIL() << "tmux is not installed";
    }
    GTEST_SKIP() << "tmux is not installed: skipping the terminal test";
  }
  const std::string tool = ShellQuoted(BiostoolBinary().string());
  // The image with the sample bitmap as its logo, and the length of that logo's member file
  // (header, data and its 0x00 end): what the new last member adds to the chain.
  auto inserted = [](const std::vector<std::string>& options) {
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "logo.bmp", SampleBitmap());
    std::vector<std::string> args = {"insert", "bios.bin", "logo.bmp"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(RunBiostool(args, dir.path()).exit_code, 0);
    return ReadBytes(dir / "bios.bin");
  };
  const Bytes with_logo = inserted({});
  const uint32_t member = ChainEnd(with_logo) - ChainEnd(SampleImage());
  // With the boot messages the colour table holds their colours: another member.
  const uint32_t member_a3 = ChainEnd(inserted({"--placement", "a3"})) - ChainEnd(SampleImage());
  auto grouped = [](uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
      digits.insert(static_cast<size_t>(i), ",");
    return digits;
  };
  struct Case {
    const char* what;
    std::string command;  // after the tool's name
    std::string line;     // a regular expression for the whole line, or empty: no line
  };
  const std::vector<Case> cases = {
      {"insert a bitmap", " insert bios.bin logo.bmp",
       "bios\\.bin: logo logo\\.bmp in as 320 x 120, 256 colours, f0 \\(centre\\); the logo "
       "takes " +
           grouped(member) + " of 84,735 bytes, sum kept"},
      {"insert into a new file", " insert bios.bin logo.bmp --placement a3 --output new.bin",
       "new\\.bin: logo logo\\.bmp in as 320 x 120, 256 colours, a3 \\(bottom right, with the "
       "boot messages\\); the logo takes " +
           grouped(member_a3) + " of 84,735 bytes, sum kept"},
      {"insert a converted picture", " insert bios.bin wide.png",
       "bios\\.bin: logo wide\\.png in as 640 x 240 \\(converted from 1280 x 480\\), [0-9]+ "
       "colours, f0 \\(centre\\); the logo takes [0-9,]+ of 84,735 bytes, sum kept"},
      // In little room the fit takes fewer colours, and the line names them.
      {"insert a converted picture into little room", " insert small.bin wide.png",
       "small\\.bin: logo wide\\.png in as [0-9]+ x [0-9]+ \\(converted from 1280 x 480\\), "
       "([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5]) colours, f0 \\(centre\\); the logo takes "
       "[0-9,]+ of 2,999 bytes, sum kept"},
      {"insert --quiet", " insert bios.bin logo.bmp --quiet", ""},
      {"insert, standard error into a file", " insert bios.bin logo.bmp 2>err.txt", ""},
      {"clear a logo", " clear with.bin", "with\\.bin: logo taken out, sum kept"},
      {"clear into a new file", " clear with.bin --output new.bin",
       "new\\.bin: logo taken out, sum kept"},
      {"clear an image without a logo", " clear bios.bin",
       "bios\\.bin has no logo; nothing to take out"},
      {"clear --quiet", " clear with.bin --quiet", ""},
      {"convert", " convert wide.png out.bmp >out.txt",
       "out\\.bmp: wide\\.png of 1280 x 480 as 640 x 240, [0-9]+ colours, shrunk to fit "
       "640x480"},
      {"convert into a box", " convert wide.png out.bmp --size 64x64 >out.txt",
       "out\\.bmp: wide\\.png of 1280 x 480 as 64 x 24, [0-9]+ colours, shrunk to fit 64x64"},
      {"convert --fit", " convert wide.png out.bmp --fit small.bin >out.txt",
       "out\\.bmp: wide\\.png of 1280 x 480 as [0-9]+ x [0-9]+, [0-9]+ colours, the largest "
       "whose logo member small\\.bin takes"},
      {"convert, standard error into a file", " convert wide.png out.bmp >out.txt 2>err.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "with.bin", with_logo);
    WriteBytes(dir / "small.bin", WithRoom(SampleImage(), 3000));
    WriteBytes(dir / "logo.bmp", SampleBitmap());
    WriteBytes(dir / "wide.png", PngOf(1280, 480));
    const std::string screen = OnTerminal(*tmux, dir, tool + c.command);
    std::vector<std::string> lines = LinesOf(screen);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();  // the pane's unused rows
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "status 0.") << screen;
    if (c.line.empty()) {
      EXPECT_EQ(lines.size(), 1u) << screen;
    } else {
      ASSERT_EQ(lines.size(), 2u) << screen;
      EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.line))) << lines[0];
    }
    if (c.command.find("2>err.txt") != std::string::npos) {
      EXPECT_EQ(ReadText(dir / "err.txt"), "");
    }
    if (c.command.find(">out.txt") != std::string::npos) {
      // Standard output is the summary it always was, and only that.
      EXPECT_TRUE(std::regex_match(ReadText(dir / "out.txt"),
                                   std::regex("out\\.bmp: [0-9]+ x [0-9]+, [0-9]+ colours, "
                                              "[0-9,]+ bytes\n")))
          << ReadText(dir / "out.txt");
    }
  }
}

// Into a pipe the same commands add nothing: standard error stays empty.
TEST(BiostoolDoneLines, NothingIsAddedIntoAPipe) {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", SampleImage());
  WriteBytes(dir / "logo.bmp", SampleBitmap());
  ProcessResult inserted = RunBiostool({"insert", "bios.bin", "logo.bmp"}, dir.path());
  EXPECT_EQ(inserted.exit_code, 0);
  EXPECT_EQ(inserted.out, "");
  EXPECT_EQ(inserted.err, "");
  ProcessResult cleared = RunBiostool({"clear", "bios.bin"}, dir.path());
  EXPECT_EQ(cleared.exit_code, 0);
  EXPECT_EQ(cleared.out, "");
  EXPECT_EQ(cleared.err, "");
  EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
  // An image without a logo is left as it is, with exit code 0.
  ProcessResult again = RunBiostool({"clear", "bios.bin"}, dir.path());
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
}

}  // namespace
}  // namespace bioslogo::testing
