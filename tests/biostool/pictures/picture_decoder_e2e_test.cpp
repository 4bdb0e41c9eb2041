// SPDX-License-Identifier: GPL-3.0-or-later
// The picture decoder program and biostool's side of it: biostool links no picture library,
// the decoder's box refuses files and sockets, and a decoder that stops early leaves every
// file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "convert/decode.h"
#include "convert/quantise.h"
#include "decoder/client.h"
#include "support/biostool_fixture.h"

namespace bioslogo::testing {
namespace {

TEST(PictureDecoderTest, BiostoolLinksNoPictureLibrary) {
  const fs::path ldd = "/usr/bin/ldd";
  if (!fs::exists(ldd)) {
    if (UnderCi()) FAIL() << "ldd is missing";
    GTEST_SKIP() << "ldd is missing: skipping the test of biostool's libraries";
  }
  // The decoder itself names libvips: ldd shows what it is asked.
  const ProcessResult decoder = RunProcess(ldd, {BIOSLOGO_DECODER_BINARY});
  ASSERT_EQ(decoder.exit_code, 0) << decoder.err;
  EXPECT_NE(decoder.out.find("libvips"), std::string::npos) << decoder.out;

  const ProcessResult r = RunProcess(ldd, {BiostoolBinary().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("libvips"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libimagequant"), std::string::npos) << r.out;
}

// After the picture, the box is closed: opening a file and making a socket fail, and the
// decoder still answers with the bitmap the library makes in this process.
TEST(PictureDecoderTest, TheBoxRefusesFilesAndSockets) {
  decoder::DecoderProcess process(BIOSLOGO_DECODER_BINARY);
  const std::vector<uint8_t> picture = SmallPicture();
  core::Result<decoder::PictureFacts> facts =
      process.Open(picture, {convert::Box{}, convert::kMaxSourcePixels});
  ASSERT_TRUE(facts) << StopOf(facts);
  EXPECT_EQ(facts->size, (convert::Size{4, 2}));
  EXPECT_EQ(facts->kind, "bmp");

  core::Result<decoder::TryAnswer> tried = process.Try();
  ASSERT_TRUE(tried) << StopOf(tried);
  EXPECT_EQ(tried->open_errno, EPERM);
  EXPECT_EQ(tried->socket_errno, EPERM);

  core::Result<std::vector<uint8_t>> bitmap = process.Bitmap({{4, 2}, {}});
  ASSERT_TRUE(bitmap) << StopOf(bitmap);
  core::Result<convert::RgbaPicture> here = convert::DecodePicture(picture, {});
  ASSERT_TRUE(here);
  core::Result<std::vector<uint8_t>> expected = convert::QuantiseToBitmap(*here, {});
  ASSERT_TRUE(expected);
  EXPECT_EQ(*bitmap, *expected);
}

// A picture the decoder cannot read is an answer, not a stop.
TEST(PictureDecoderTest, AnUnreadablePictureIsAnAnswer) {
  decoder::DecoderProcess process(BIOSLOGO_DECODER_BINARY);
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  core::Result<decoder::PictureFacts> facts =
      process.Open(text, {convert::Box{}, convert::kMaxSourcePixels});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().code, core::ErrorCode::kPictureKind);
  EXPECT_EQ(facts.error().detail, "");
}

struct StopCase {
  const char* label;
  const char* script;  // the decoder next to the copy of biostool; nullptr: none there
  const char* reason;
};

class DecoderStopTest : public ::testing::TestWithParam<StopCase> {};

// insert and convert with a decoder that stops: the message, exit code 1, nothing on
// standard output and every file as it was.
TEST_P(DecoderStopTest, LeavesEveryFileAsItWas) {
  const StopCase& c = GetParam();
  ScratchDir dir;
  fs::create_directory(dir / "bin");
  const fs::path tool = dir / "bin" / "biostool";
  fs::copy_file(BiostoolBinary(), tool);
  if (c.script != nullptr) {
    const fs::path fake = dir / "bin" / decoder::kProgramName;
    const std::string text = std::string("#!/bin/sh\n") + c.script + "\n";
    WriteBytes(fake, std::vector<uint8_t>(text.begin(), text.end()));
    fs::permissions(fake, fs::perms::owner_all);
  }
  WriteBytes(dir / "bios.bin", SampleImage());
  const std::vector<uint8_t> picture = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p'};
  WriteBytes(dir / "pic.png", picture);
  const std::vector<std::string> before = dir.Entries();
  const std::string message =
      std::string("pic.png: the picture cannot be read (its decoder stopped: ") + c.reason + ")\n";

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"insert", "bios.bin", "pic.png"},
        std::vector<std::string>{"convert", "pic.png", "out.bmp", "--fit", "bios.bin", "--preview",
                                 "screen.png"},
        std::vector<std::string>{"convert", "pic.png", "out.bmp"}}) {
    ProcessOptions o;
    o.cwd = dir.path();
    const ProcessResult r = RunProcess(tool, args, o);
    EXPECT_EQ(r.exit_code, 1) << c.label << " " << args[0];
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(r.err, message) << c.label;
    EXPECT_EQ(dir.Entries(), before) << c.label;
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), SampleImage()) << c.label;
    EXPECT_EQ(ReadBytes(dir / "pic.png"), picture) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, DecoderStopTest,
    ::testing::Values(
        // The first bytes of an answer, then the end.
        StopCase{"killed_mid_answer", "head -c 5 >/dev/null; printf 'S\\010\\000'; kill -9 $$",
                 "killed by signal 9 (SIGKILL)"},
        StopCase{"crashes", "kill -SEGV $$", "killed by signal 11 (SIGSEGV)"},
        StopCase{"fails", "exit 3", "exit status 3"},
        StopCase{"ends_quietly", "exit 0", "it ended without an answer"},
        StopCase{"unknown_answer", "printf 'Z\\000\\000\\000\\000'; exec cat >/dev/null",
                 "a broken answer"},
        StopCase{"says_why", "printf 'X\\004\\000\\000\\000why!'; exit 1", "why!"},
        StopCase{"missing", nullptr, "it cannot be started (No such file or directory)"}),
    [](const ::testing::TestParamInfo<StopCase>& test_case) { return test_case.param.label; });

}  // namespace
}  // namespace bioslogo::testing
