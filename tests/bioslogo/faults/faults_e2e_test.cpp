// SPDX-License-Identifier: GPL-3.0-or-later
// Fault tests of the real binary: writes cut short by a file size limit or a full file
// system, directories without write permission, read-only files, files in other
// directories, and signals during a key wait. After every run the BIOS file and the bitmap
// file are byte for byte as before or completely new, no temporary file remains in any
// directory the run touched, and the message and the exit code say what happened.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/bios_image.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/unprivileged.h"

namespace bioslogo {
namespace {

using testing::ImageBuilder;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::Unprivileged;
using testing::WriteBytes;
namespace fs = testing::fs;

// Expected output is matched as a pattern (std::regex), for what varies between runs: a
// temporary name, the packing ratio.
const std::string kBanner = R"(bioslogo Version 2\.0  Copyright \(C\) 2026 The bioslogo Authors\n)";
const std::string kChecking = R"(Checking logo\.bmp file, please wait moment\.\.\. \n)";
const std::string kTempPattern = R"(\./bl[A-Za-z0-9]{6})";
const std::string kAddingPattern = R"(Adding logo\.bmp  [0-9]+\.[0-9]%\n)";

std::string Escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Every file below `dir` with its content; directories are listed with a trailing '/'.
using Contents = std::map<std::string, std::vector<uint8_t>>;
Contents ContentsOf(const fs::path& dir) {
  Contents c;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      c[name + "/"] = {};
    } else {
      c[name] = ReadBytes(e.path());
    }
  }
  return c;
}

std::string UpperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// 64 KiB: a system member, an extension member, then free space.
std::vector<uint8_t> BiosImage() {
  ImageBuilder b;
  b.Member("SYSTEM.BIN", 0x5000, 0x0000, 3000, 2);
  b.Member("EXT.ROM", 0xE000, 0x0000, 1000);
  b.PadTo(0x10000, 0xFF);
  return b.bytes;
}

// An 8-bit bitmap whose pixels do not compress, so the member is as long as the bitmap:
// 64 x 48 gives 4150 bytes.
std::vector<uint8_t> NoisyBitmap(uint32_t w = 64, uint32_t h = 48) {
  std::mt19937 random(7);
  testing::TestBitmap t;
  t.Colours(testing::PlainColours(256));
  t.Picture(w, h, [&](uint32_t, uint32_t) { return static_cast<uint8_t>(random() & 0xFF); });
  return t.Bytes();
}

ProcessResult Run(const std::vector<std::string>& args, const fs::path& cwd,
                  const std::string& input = "") {
  return testing::RunBioslogo(args, cwd, input);
}

// The BIOS image after a successful insertion of the noisy bitmap, and the bitmap that /g
// then saves from it.
struct Inserted {
  std::vector<uint8_t> image;
  std::vector<uint8_t> bitmap;
};
Inserted InsertedImage() {
  ScratchDir dir;
  WriteBytes(dir / "bios.bin", BiosImage());
  WriteBytes(dir / "logo.bmp", NoisyBitmap());
  EXPECT_EQ(Run({"bios.bin", "logo.bmp"}, dir.path()).exit_code, 0);
  EXPECT_EQ(Run({"bios.bin", "/g", "saved.bmp"}, dir.path()).exit_code, 0);
  return {ReadBytes(dir / "bios.bin"), ReadBytes(dir / "saved.bmp")};
}

void ExpectOutput(const ProcessResult& r, const std::string& pattern, int exit_code,
                  const std::string& what) {
  EXPECT_TRUE(std::regex_match(r.out, std::regex(pattern))) << what << "\nout: " << r.out;
  EXPECT_EQ(r.exit_code, exit_code) << what << "\nout: " << r.out << "\nerr: " << r.err;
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

// ---------------------------------------------------------------------------------------
// Runs as a user without special privileges: the test's own user, or nobody when the tests
// run as root (root writes into any directory).

ProcessResult RunAs(const Unprivileged& u, const std::vector<std::string>& args,
                    const fs::path& cwd, const std::string& input = "") {
  if (u.prefix.empty()) return Run(args, cwd, input);
  return testing::RunAs(u, testing::BioslogoBinary(), args, cwd, input);
}

TEST(Faults, DirectoriesWithoutWritePermission) {
  const Unprivileged user = testing::FindUnprivileged();
  if (!user.missing.empty()) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(user.missing);
  const Inserted inserted = InsertedImage();
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* run_in;   // the current directory: "locked" or "run"
    const char* bios_in;  // where the BIOS file lies
    std::vector<std::string> args;
    std::string out;
  };
  const std::string beside =
      R"(Could not replace \.\./locked/([a-z.]+) \(cannot create a file beside it: )"
      R"(Permission denied\); it is unchanged\.\n)";
  const std::vector<Case> cases = {
      {"insertion, current directory",
       BiosImage(),
       "locked",
       "locked",
       {"bios.bin", "logo.bmp"},
       kBanner + kChecking + R"(Created file failed!\n)"},
      {"clear, current directory",
       inserted.image,
       "locked",
       "locked",
       {"bios.bin", "/c"},
       kBanner + R"(Created file failed!\n)"},
      {"get, current directory",
       inserted.image,
       "locked",
       "locked",
       {"bios.bin", "/g", "new.bmp"},
       kBanner + R"(Created file failed!\n)"},
      {"insertion, the BIOS file's directory",
       BiosImage(),
       "run",
       "locked",
       {"../locked/bios.bin", "logo.bmp"},
       kBanner + kChecking + kAddingPattern + beside},
      {"clear, the BIOS file's directory",
       inserted.image,
       "run",
       "locked",
       {"../locked/bios.bin", "/c"},
       kBanner + beside},
      {"get, the bitmap file's directory",
       inserted.image,
       "run",
       "run",
       {"bios.bin", "/g", "--", "../locked/new.bmp"},
       kBanner + beside},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    fs::create_directory(dir / "locked");
    fs::create_directory(dir / "run");
    WriteBytes(dir / c.bios_in / "bios.bin", c.image);
    WriteBytes(dir / c.run_in / "logo.bmp", NoisyBitmap());
    testing::HandOver(dir, user);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    const Contents before = ContentsOf(dir.path());
    ProcessResult r = RunAs(user, c.args, dir / c.run_in);
    ExpectOutput(r, c.out, 1, c.what);
    EXPECT_EQ(ContentsOf(dir.path()), before) << c.what;
  }
}

// ---------------------------------------------------------------------------------------
// Read-only files: a BIOS file whose owner made it read-only is refused, whoever runs the
// program; the bitmap file of /g is made writable by the overwrite question and replaced.

TEST(Faults, ReadOnlyFiles) {
  const Inserted inserted = InsertedImage();
  const Unprivileged unprivileged = testing::FindUnprivileged();
  std::vector<std::pair<std::string, Unprivileged>> users = {{"the test's user", Unprivileged{}}};
  if (unprivileged.missing.empty() && !unprivileged.prefix.empty()) {
    users.push_back({"nobody", unprivileged});
  }
  const std::string refused = R"(Could not replace bios\.bin \(it is read-only: Permission )"
                              R"(denied\); it is unchanged\.\n)";
  for (const auto& [who, user] : users) {
    struct Case {
      const char* what;
      std::vector<uint8_t> image;
      std::vector<std::string> args;
      std::string out;
      int exit_code;
    };
    const std::vector<Case> cases = {
        {"insertion",
         BiosImage(),
         {"bios.bin", "logo.bmp"},
         kBanner + kChecking + kAddingPattern + refused,
         1},
        {"clear", inserted.image, {"bios.bin", "/c"}, kBanner + refused, 1},
    };
    for (const Case& c : cases) {
      ScratchDir dir;
      WriteBytes(dir / "bios.bin", c.image);
      WriteBytes(dir / "logo.bmp", NoisyBitmap());
      if (!user.prefix.empty()) testing::HandOver(dir, user);
      ASSERT_EQ(chmod((dir / "bios.bin").c_str(), 0444), 0);
      const Contents before = ContentsOf(dir.path());
      ProcessResult r = RunAs(user, c.args, dir.path());
      ExpectOutput(r, c.out, c.exit_code, std::string(c.what) + " as " + who);
      EXPECT_EQ(ContentsOf(dir.path()), before) << c.what << " as " << who;
      EXPECT_EQ(ModeOf(dir / "bios.bin"), 0444u) << c.what << " as " << who;
    }

    ScratchDir dir;
    WriteBytes(dir / "bios.bin", inserted.image);
    WriteBytes(dir / "logo.bmp", {1, 2, 3});
    if (!user.prefix.empty()) testing::HandOver(dir, user);
    ASSERT_EQ(chmod((dir / "logo.bmp").c_str(), 0444), 0);
    // One key for the preview, then the answer.
    ProcessResult r = RunAs(user, {"bios.bin", "/g", "logo.bmp"}, dir.path(), "xy");
    ExpectOutput(r, kBanner + R"(Overwrite LOGO\.BMP \(Yes/No/All\)\?y\n)", 0, "get as " + who);
    EXPECT_EQ(ReadBytes(dir / "logo.bmp"), inserted.bitmap) << who;
    EXPECT_EQ(ModeOf(dir / "logo.bmp"), 0644u) << who;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "logo.bmp"})) << who;
  }
}

// ---------------------------------------------------------------------------------------
// Files in other directories, on the same file system and on another one: the result is
// the one of a run in the current directory, and the file keeps its permission bits.

struct Outcome {
  ProcessResult result;
  std::vector<uint8_t> file;  // the BIOS file, or for /g the bitmap file
};

// Runs `args` ("@" stands for the directory of the file) with the BIOS file and the bitmap
// in `where`, or in the current directory when `where` is empty.
Outcome RunWithFilesIn(const fs::path& where, const std::vector<uint8_t>& image,
                       const std::vector<std::string>& args, const std::string& result_name) {
  ScratchDir cwd;
  const fs::path files = where.empty() ? cwd.path() : where;
  WriteBytes(files / "bios.bin", image);
  WriteBytes(cwd / "logo.bmp", NoisyBitmap());
  chmod((files / "bios.bin").c_str(), 0640);
  std::vector<std::string> placed;
  for (std::string a : args) {
    if (a[0] == '@') a = where.empty() ? a.substr(2) : (where / a.substr(2)).string();
    placed.push_back(a);
  }
  Outcome o{Run(placed, cwd.path(), "x"), ReadBytes(files / result_name)};
  EXPECT_EQ(ModeOf(files / "bios.bin"), 0640u) << where;
  std::vector<std::string> expected_cwd = {"logo.bmp"};
  if (where.empty()) expected_cwd.push_back("bios.bin");
  if (where.empty() && result_name != "bios.bin") expected_cwd.push_back(result_name);
  std::sort(expected_cwd.begin(), expected_cwd.end());
  EXPECT_EQ(cwd.Entries(), expected_cwd) << where;
  return o;
}

void ExpectSameOutcomeElsewhere(const fs::path& other_root, const std::string& what) {
  const Inserted inserted = InsertedImage();
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> args;
    std::string result_name;
  };
  const std::vector<Case> cases = {
      {"insertion", BiosImage(), {"@/bios.bin", "logo.bmp"}, "bios.bin"},
      {"clear", inserted.image, {"@/bios.bin", "/c"}, "bios.bin"},
      // A name with a slash that names no file yet stands behind "--".
      {"get", inserted.image, {"@/bios.bin", "/g", "--", "@/saved.bmp"}, "saved.bmp"},
  };
  for (const Case& c : cases) {
    const Outcome here = RunWithFilesIn({}, c.image, c.args, c.result_name);
    ASSERT_EQ(here.result.exit_code, 0) << c.what << ": " << here.result.out;
    std::string templ = (other_root / "bioslogo-other-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << other_root;
    const fs::path other = templ;
    const Outcome there = RunWithFilesIn(other, c.image, c.args, c.result_name);
    EXPECT_EQ(there.result.out, here.result.out) << c.what << " " << what;
    EXPECT_EQ(there.result.exit_code, 0) << c.what << " " << what;
    EXPECT_EQ(there.file, here.file) << c.what << " " << what;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(other)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"bios.bin"};
    if (c.result_name != "bios.bin") expected.push_back(c.result_name);
    EXPECT_EQ(left, expected) << c.what << " " << what;
    fs::remove_all(other);
  }
}

TEST(Faults, FilesInAnotherDirectory) {
  ScratchDir other;
  ExpectSameOutcomeElsewhere(other.path(), "in another directory");
}

TEST(Faults, FilesOnAnotherFileSystem) {
  struct stat tmp_st, shm_st;
  if (stat(fs::temp_directory_path().c_str(), &tmp_st) != 0 || stat("/dev/shm", &shm_st) != 0 ||
      tmp_st.st_dev == shm_st.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "/dev/shm is not a writable file system apart from the temporary directory";
  }
  ExpectSameOutcomeElsewhere("/dev/shm", "on another file system");
}

// ---------------------------------------------------------------------------------------
// Signals during the key wait of /d.

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// Polls until `done` holds, for at most 30 seconds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool HoldsTemporaryFile(const ScratchDir& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.rfind("bl", 0) == 0) return true;
  }
  return false;
}

TEST(Faults, SignalDuringTheDisplayWait) {
  const Inserted inserted = InsertedImage();
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    WriteBytes(dir / "bios.bin", inserted.image);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string binary = testing::BioslogoBinary().string();
    pid_t pid = fork();
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      dup2(input[0], 0);
      close(input[0]);
      close(input[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      execl(binary.c_str(), "bioslogo", "/d", "bios.bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    // The key never comes while the pipe stays open: the logo waits in its temporary file.
    EXPECT_TRUE(WaitFor([&] { return HoldsTemporaryFile(dir); })) << strsignal(sig);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"}) << strsignal(sig);
    EXPECT_EQ(ReadBytes(dir / "bios.bin"), inserted.image);
  }
}

TEST(Faults, SignalDuringTheDisplayWaitRestoresTheTerminal) {
  const std::optional<fs::path> tmux_binary = testing::pane::FindTmux();
  if (!tmux_binary) BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed");
  const Inserted inserted = InsertedImage();
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    ScratchDir notes;  // what the pane's shell records: the program's pid, code and stty
    WriteBytes(dir / "bios.bin", inserted.image);
    const std::string n = notes.path().string();
    const std::string inner = "echo $$ > " + Quoted(n + "/pid") + "; exec " +
                              Quoted(testing::BioslogoBinary().string()) + " /d bios.bin";
    const std::string command = "sh -c " + Quoted(inner) + "; echo $? > " + Quoted(n + "/code") +
                                "; stty -a > " + Quoted(n + "/stty") + "; sleep 600";
    testing::pane::TmuxSession tmux(*tmux_binary, dir.path(), command);
    ASSERT_TRUE(tmux.started());
    // The preview shows the logo on the alternate screen and waits for a key in raw mode.
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(notes / "pid") && HoldsTemporaryFile(dir) && tmux.AlternateScreen() &&
             tmux.RawKeys();
    })) << "the preview did not start waiting for a key";
    const pid_t pid = static_cast<pid_t>(std::stol(testing::ReadText(notes / "pid")));
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(notes / "stty") && !testing::ReadText(notes / "stty").empty();
    })) << "the program did not end";
    EXPECT_EQ(testing::ReadText(notes / "code"), std::to_string(128 + sig) + "\n");
    const std::string stty = testing::ReadText(notes / "stty");
    EXPECT_TRUE(std::regex_search(stty, std::regex(R"((^|\s)echo(\s|$))"))) << stty;
    EXPECT_TRUE(std::regex_search(stty, std::regex(R"((^|\s)icanon(\s|$))"))) << stty;
    EXPECT_FALSE(tmux.AlternateScreen());
    const std::string pane = tmux.Text();
    EXPECT_NE(pane.find("bioslogo Version 2.0"), std::string::npos) << pane;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bios.bin"}) << strsignal(sig);
  }
}

}  // namespace
}  // namespace bioslogo
