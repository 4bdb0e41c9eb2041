// SPDX-License-Identifier: GPL-3.0-or-later
// Fault tests of the real binary on the places of its files: directories without write
// permission, read-only files, and files in other directories and on another file system. After
// every run the files are byte for byte as before or completely new, no temporary file remains in
// any directory the run touched, and the message and the exit code say what happened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "classic/faults/faults_test_support.h"
#include "support/bios_image.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/unprivileged.h"

namespace bioslogo {
namespace {

using testing::ProcessResult;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::Unprivileged;
using testing::WriteBytes;
namespace fs = testing::fs;

// Every file below `dir` with its content; directories are listed with a trailing '/'.
using Contents = std::map<std::string, std::vector<uint8_t>>;
using namespace faults_test;  // NOLINT(google-build-using-namespace)

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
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

}  // namespace
}  // namespace bioslogo
