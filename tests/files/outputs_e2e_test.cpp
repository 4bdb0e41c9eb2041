// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of biostool's commands, end to end: a name that another program makes while a
// command runs is kept without --force, and an output that is one of the inputs (or the other
// output) is refused before anything is written, with --force too.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "files/file_safety_test_support.h"
#include "png/png_writer.h"
#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

using namespace file_safety;  // NOLINT(google-build-using-namespace)

// The inputs of every command below: an image with an 8-bit logo, a bitmap, its logo data
// and a small PNG.
void WriteCommandInputs(const ScratchDir& dir) {
  WriteInputs(dir, ImageWithOtherLogo());
  ProcessResult made =
      RunProgram("biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  WriteBytes(dir / "data.bin", LogoDataOf(SmallBitmap(), 0));
  core::Result<Bytes> png = png::EncodeRgb(Bytes(4 * 4 * 3, 0x80), 4, 4);
  ASSERT_TRUE(png);
  WriteBytes(dir / "pic.png", *png);
}

// Every file of the directory with its bytes (a link as its target).
std::map<std::string, std::string> Snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Entries()) {
    const fs::path path = dir / name;
    files[name] = fs::is_symlink(path)     ? "-> " + fs::read_symlink(path).string()
                  : fs::is_directory(path) ? "a directory"
                                           : ReadText(path);
  }
  return files;
}

TEST(AppearingOutputs, ANameMadeDuringTheRunIsKeptWithoutForce) {
  // Each command's output is out.bmp; it is free when the command begins, and another
  // program makes it as the command begins to read (open) or once the new file is complete
  // beside it (fsync).
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> points = {"open", "fsync"};
    std::string err = "out.bmp exists; --force replaces it\n";
  };
  const std::vector<Case> cases = {
      {{"get", "bios.bin", "out.bmp"}},
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "out.bmp"}},
      {{"clear", "bios.bin", "--output", "out.bmp"}},
      {{"convert", "logo.bmp", "out.bmp"}},
      {{"sample", "new.bin", "out.bmp"}},
      {{"pack", "logo.bmp", "out.bmp", "LOGO.BMP"}},
      {{"render", "data.bin", "out.bmp"}},
      {{"unpack", "bios.bin", "0", "out.bmp"}},
  };
  for (const Case& c : cases) {
    for (const std::string& point : c.points) {
      for (const std::string kind : {"fifo", "file", "link:/dev/null"}) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " at " + point + ", a " + kind);
        ScratchDir dir;
        WriteCommandInputs(dir);
        std::vector<std::string> before = dir.Entries();
        ProcessResult r = RunProgram(
            "biostool", c.args, dir.path(),
            {"LD_PRELOAD=" + std::string(BIOSLOGO_READ_FAULT_SHIM), "BIOSLOGO_APPEAR_AT=" + point,
             "BIOSLOGO_APPEAR_PATH=out.bmp", "BIOSLOGO_APPEAR_KIND=" + kind,
             "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"});
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The newcomer as it was made.
        struct stat st;
        ASSERT_EQ(lstat((dir / "out.bmp").c_str(), &st), 0);
        if (kind == "fifo") {
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else if (kind == "file") {
          EXPECT_EQ(ReadText(dir / "out.bmp"), "newcomer");
        } else {
          EXPECT_EQ(fs::read_symlink(dir / "out.bmp"), "/dev/null");
        }
        before.push_back("out.bmp");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(dir.Entries(), before);  // no new file left beside it
      }
    }
  }
}

TEST(AppearingOutputs, AFileSystemWithoutTheRenameFlagKeepsTheNewcomerToo) {
  // Without the flag an exclusive hard link takes the name; without hard links either, the
  // name is looked at just before the rename.
  for (const bool links : {true, false}) {
    for (const bool newcomer : {false, true}) {
      SCOPED_TRACE(std::string(links ? "links" : "no links") +
                   (newcomer ? ", a file appears" : ", the name stays free"));
      ScratchDir dir;
      WriteCommandInputs(dir);
      std::vector<std::string> env = {"LD_PRELOAD=" + std::string(BIOSLOGO_READ_FAULT_SHIM),
                                      "BIOSLOGO_RENAME_WITHOUT_FLAGS=1",
                                      "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
      if (!links) env.push_back("BIOSLOGO_NO_HARD_LINKS=1");
      if (newcomer) {
        env.insert(env.end(), {"BIOSLOGO_APPEAR_AT=fsync", "BIOSLOGO_APPEAR_PATH=out.bmp",
                               "BIOSLOGO_APPEAR_KIND=file"});
      }
      ProcessResult r = RunProgram("biostool", {"get", "bios.bin", "out.bmp"}, dir.path(), env);
      EXPECT_EQ(r.exit_code, newcomer ? 1 : 0) << r.err;
      EXPECT_EQ(r.err, newcomer ? "out.bmp exists; --force replaces it\n" : "");
      EXPECT_EQ(ReadText(dir / "out.bmp").substr(0, newcomer ? 8 : 2),
                newcomer ? "newcomer" : "BM");
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "data.bin", "logo.bmp",
                                                         "out.bmp", "pic.png"}));
    }
  }
}

TEST(OutputsThatAreInputs, AreRefusedBeforeAnythingIsWrittenForcedOrNot) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  auto input = [](const char* out, const char* in) {
    return std::string(out) + ": is also an input (" + in + "); nothing was written\n";
  };
  auto output = [](const char* first, const char* second) {
    return std::string(second) + ": is also the other output (" + first +
           "); nothing was written\n";
  };
  const std::vector<Case> cases = {
      {{"get", "--raw", "bios.bin", "bios.bin"}, input("bios.bin", "bios.bin")},
      {{"get", "--raw", "bios.bin", "alias.bin"}, input("alias.bin", "bios.bin")},  // hard link
      {{"get", "bios.bin", "link.bmp"}, input("link.bmp", "bios.bin")},             // symbolic
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "./bios.bin"},
       input("./bios.bin", "bios.bin")},
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "logo.bmp"},
       input("logo.bmp", "logo.bmp")},
      {{"clear", "bios.bin", "--output", "alias.bin"}, input("alias.bin", "bios.bin")},
      {{"convert", "pic.png", "out.bmp", "--preview", "pic.png"}, input("pic.png", "pic.png")},
      {{"convert", "logo.bmp", "logo.bmp"}, input("logo.bmp", "logo.bmp")},
      {{"convert", "logo.bmp", "out.bmp", "--fit", "bios.bin", "--preview", "alias.png"},
       input("alias.png", "bios.bin")},
      {{"convert", "logo.bmp", "new.png", "--preview", "new.png"}, output("new.png", "new.png")},
      {{"pack", "logo.bmp", "logo.bmp", "LOGO.BMP"}, input("logo.bmp", "logo.bmp")},
      {{"unpack", "bios.bin", "0", "alias.bin"}, input("alias.bin", "bios.bin")},
      {{"render", "data.bin", "data.bin"}, input("data.bin", "data.bin")},
      // Names that lead nowhere yet are compared by their directory and last part.
      {{"sample", "new.bin", "new.bin"}, output("new.bin", "new.bin")},
      {{"sample", "new.bin", "sub/../new.bin"}, output("new.bin", "sub/../new.bin")},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.args) + (force ? " --force" : ""));
      ScratchDir dir;
      WriteCommandInputs(dir);
      fs::create_hard_link(dir / "bios.bin", dir / "alias.bin");
      fs::create_hard_link(dir / "bios.bin", dir / "alias.png");
      fs::create_symlink("bios.bin", dir / "link.bmp");
      fs::create_directory(dir / "sub");
      const std::map<std::string, std::string> before = Snapshot(dir);
      std::vector<std::string> args = c.args;
      if (force) args.emplace_back("--force");
      ProcessResult r = RunProgram("biostool", args, dir.path());
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(Snapshot(dir), before);
    }
  }
  // A picture on standard input is the file given to it.
  ScratchDir dir;
  WriteCommandInputs(dir);
  const std::map<std::string, std::string> before = Snapshot(dir);
  ProcessOptions o;
  o.cwd = dir.path();
  ProcessResult r = RunProcess(
      "/bin/sh", {"-c", "exec \"$0\" convert - pic.png --force < pic.png", BiostoolBinary()}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "pic.png: is also an input (-); nothing was written\n");
  EXPECT_EQ(Snapshot(dir), before);
}

}  // namespace
}  // namespace bioslogo::testing
