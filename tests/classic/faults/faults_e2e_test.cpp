// SPDX-License-Identifier: GPL-3.0-or-later
// Fault tests of the real binary on writes: writes cut short by a file size limit or a full file
// system. After every run the BIOS file and the bitmap file are byte for byte as before or
// completely new, no temporary file remains, and the message and the exit code say what happened.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "classic/faults/faults_test_support.h"
#include "support/bios_image.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace bioslogo {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = testing::fs;

// Every file below `dir` with its content; directories are listed with a trailing '/'.
using Contents = std::map<std::string, std::vector<uint8_t>>;
using namespace faults_test;  // NOLINT(google-build-using-namespace)

const std::string kTempPattern = R"(\./bl[A-Za-z0-9]{6})";

std::string Escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

std::string UpperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// A write that fails part way: the file size limit.

ProcessResult RunWithFileLimit(int blocks, const std::vector<std::string>& args,
                               const fs::path& cwd, const std::string& input = "") {
  // The program ignores SIGXFSZ, so a write beyond the limit fails with EFBIG.
  std::vector<std::string> sh = {"-c",
                                 "ulimit -f " + std::to_string(blocks) + R"(; exec "$0" "$@")",
                                 testing::BioslogoBinary().string()};
  sh.insert(sh.end(), args.begin(), args.end());
  ProcessOptions o;
  o.cwd = cwd;
  o.stdin_data = input;
  return RunProcess("/bin/sh", sh, o);
}

TEST(Faults, WriteCutShortByTheFileSizeLimit) {
  const Inserted inserted = InsertedImage();
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<uint8_t> bitmap;
    int blocks;  // of 512 bytes
    std::vector<std::string> args;
    std::string out;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"insertion: the working copy",
       BiosImage(),
       NoisyBitmap(),
       64,
       {"bios.bin", "logo.bmp"},
       kBanner + kChecking + "Could not write " + kTempPattern +
           R"( \(File too large\); bios\.bin is unchanged\.\n)",
       1},
      {"insertion: the logo data",
       BiosImage(),
       NoisyBitmap(320, 200),
       100,
       {"bios.bin", "logo.bmp"},
       kBanner + kChecking + "Could not write " + kTempPattern + R"(: File too large\n)",
       1},
      {"clear: the working copy",
       inserted.image,
       NoisyBitmap(),
       64,
       {"bios.bin", "/c"},
       kBanner + "Could not write " + kTempPattern +
           R"( \(File too large\); bios\.bin is unchanged\.\n)",
       1},
      {"get: the extracted logo",
       inserted.image,
       NoisyBitmap(),
       4,
       {"bios.bin", "/g", "logo.bmp"},
       kBanner + R"(Unable to write\n)",
       1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", c.image);
    WriteBytes(dir / "logo.bmp", c.bitmap);
    const Contents before = ContentsOf(dir.path());
    ProcessResult r = RunWithFileLimit(c.blocks, c.args, dir.path(), "y");
    ExpectOutput(r, c.out, c.exit_code, c.what);
    EXPECT_EQ(ContentsOf(dir.path()), before) << c.what;
  }
}

// ---------------------------------------------------------------------------------------
// A full file system: a small tmpfs in a private mount namespace (root only).

struct SmallFileSystem {
  fs::path seed;   // files copied onto the small file system before the run
  fs::path mount;  // where it is mounted during the run
  fs::path after;  // a copy of what it held after the run
};

SmallFileSystem SmallFileSystemIn(const ScratchDir& dir) {
  SmallFileSystem s{dir / "seed", dir / "small", dir / "after"};
  fs::create_directories(s.seed);
  fs::create_directories(s.mount);
  return s;
}

// Runs `command` (a shell command) with `s.mount` a tmpfs of `kib` KiB holding the seed
// files; copies the file system's content to `s.after` at the end. The exit code is the
// command's; 200 when the file system cannot be made.
ProcessResult RunOnSmallFileSystem(const SmallFileSystem& s, int kib, const fs::path& cwd,
                                   const std::vector<std::string>& args,
                                   const std::string& input = "") {
  const std::string script = "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs '" +
                             s.mount.string() + "' 2>/dev/null || exit 200\n" + "cp -a '" +
                             s.seed.string() + "/.' '" + s.mount.string() + "/'\n" + "cd '" +
                             cwd.string() + "'\n" + R"("$0" "$@")" + "\ncode=$?\n" + "cp -a '" +
                             s.mount.string() + "' '" + s.after.string() + "'\n" + "exit $code\n";
  std::vector<std::string> argv = {"-m", "/bin/sh", "-c", script,
                                   testing::BioslogoBinary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions o;
  o.stdin_data = input;
  return RunProcess("/usr/bin/unshare", argv, o);
}

bool CanMakeSmallFileSystem() {
  if (geteuid() != 0 || !fs::exists("/usr/bin/unshare")) return false;
  ScratchDir dir;
  SmallFileSystem s = SmallFileSystemIn(dir);
  ProcessOptions o;
  ProcessResult r = RunProcess(
      "/usr/bin/unshare",
      {"-m", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs '" + s.mount.string() + "'"}, o);
  return r.exit_code == 0;
}

TEST(Faults, FullFileSystem) {
  if (!CanMakeSmallFileSystem()) {
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(
        "a small file system needs root and a private mount namespace");
  }
  const Inserted inserted = InsertedImage();
  const std::string no_space = R"(cannot write its new content: No space left on device\); )"
                               R"(it is unchanged\.\n)";
  struct Case {
    const char* what;
    std::map<std::string, std::vector<uint8_t>> on_small;  // files on the small file system
    std::map<std::string, std::vector<uint8_t>> on_disk;   // files in the other directory
    bool run_on_small;                                     // the current directory
    int kib;
    std::vector<std::string> args;  // "@" stands for the small file system's path
    std::string out;                // "@" as in args, "&" the same in upper case
    std::string input;
  };
  // Pages of 4 KiB: the image takes 16; the 64 x 48 bitmap and its logo data 2 each, the
  // 128 x 96 one 4 each and its member 3.
  const std::vector<Case> cases = {
      {"insertion: the member file",
       {{"bios.bin", BiosImage()}, {"logo.bmp", NoisyBitmap(128, 96)}},
       {},
       true,
       4 * (16 + 4 + 4 + 16 + 1),
       {"bios.bin", "logo.bmp"},
       // The error shows when the member is complete, or earlier when a header write fails.
       kBanner + kChecking +
           R"(Adding logo\.bmp ( [0-9]+\.[0-9]%\n)?(Can't write|Unable to write)\n)",
       ""},
      {"insertion: the new image beside the old one",
       {{"bios.bin", BiosImage()}},
       {{"logo.bmp", NoisyBitmap()}},
       false,
       4 * (16 + 8),
       {"@/bios.bin", "logo.bmp"},
       kBanner + kChecking + kAddingPattern + R"(Could not replace @/bios\.bin \()" + no_space,
       ""},
      {"clear: the new image beside the old one",
       {{"bios.bin", inserted.image}},
       {},
       false,
       4 * (16 + 8),
       {"@/bios.bin", "/c"},
       kBanner + R"(Could not replace @/bios\.bin \()" + no_space,
       ""},
      {"get: the extracted logo",
       {{"bios.bin", inserted.image}, {"logo.bmp", {1, 2, 3}}},
       {},
       true,
       4 * (16 + 1 + 1),
       {"bios.bin", "/g", "logo.bmp"},
       kBanner + R"(Unable to write\n)",
       "y"},
      {"get: the new bitmap beside the old one",
       {{"logo.bmp", {1, 2, 3}}},
       {{"bios.bin", inserted.image}},
       false,
       4 * (1 + 1),
       {"bios.bin", "/g", "@/logo.bmp"},
       kBanner + R"(Overwrite &/LOGO\.BMP \(Yes/No/All\)\?y\n)" +
           R"(Could not replace @/logo\.bmp \()" + no_space,
       "xy"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    SmallFileSystem s = SmallFileSystemIn(dir);
    fs::create_directory(dir / "disk");
    for (const auto& [name, bytes] : c.on_small) WriteBytes(s.seed / name, bytes);
    for (const auto& [name, bytes] : c.on_disk) WriteBytes(dir / "disk" / name, bytes);
    auto place = [&](std::string text, const std::string& path) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(place(a, s.mount.string()));
    const Contents disk_before = ContentsOf(dir / "disk");
    ProcessResult r =
        RunOnSmallFileSystem(s, c.kib, c.run_on_small ? s.mount : dir / "disk", args, c.input);
    ASSERT_NE(r.exit_code, 200) << "the small file system could not be made";
    std::string out = place(c.out, Escaped(s.mount.string()));
    for (size_t at; (at = out.find('&')) != std::string::npos;) {
      out.replace(at, 1, Escaped(UpperAscii(s.mount.string())));
    }
    ExpectOutput(r, out, 1, c.what);
    EXPECT_EQ(ContentsOf(s.after), ContentsOf(s.seed)) << c.what;
    EXPECT_EQ(ContentsOf(dir / "disk"), disk_before) << c.what;
  }
}

}  // namespace
}  // namespace bioslogo
