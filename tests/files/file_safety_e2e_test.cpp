// SPDX-License-Identifier: GPL-3.0-or-later
// The image and the files around it, end to end: an image another program holds or changes is
// not written, owners are kept, FIFOs are written through and never replaced nor waited for,
// and inputs are bounded.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_safety_test_support.h"
#include "support/bios_image.h"
#include "support/biostool_fixture.h"
#include "support/runs_fixture.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace bioslogo::testing {
namespace {

using namespace file_safety;  // NOLINT(google-build-using-namespace)

const char kChanged[] =
    "bios.bin: the image changed while it was being edited; nothing was written\n";

// Both programs' edits of an image, and what each says when it may not write.
struct Edit {
  const char* what;
  const char* program;
  std::vector<std::string> args;
};
const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits = {
      {"biostool insert", "biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}},
      {"biostool clear", "biostool", {"clear", "bios.bin"}},
      {"bioslogo insertion", "bioslogo", {"bios.bin", "logo.bmp"}},
      {"bioslogo clear", "bioslogo", {"bios.bin", "/c"}},
  };
  return edits;
}

uint64_t InodeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The edit `e` while this test, the other program, holds a lock of kind `lock` on the image.
void EditOfALockedImage(const Edit& e, int lock) {
  // This test is the other program: it holds the lock while the edit runs.
  ScratchDir dir;
  const Bytes image = ImageWithOtherLogo();
  WriteInputs(dir, image);
  int fd = open((dir / "bios.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, lock), 0);
  ProcessResult r = RunProgram(e.program, e.args, dir.path());
  close(fd);
  EXPECT_EQ(r.exit_code, 1);
  if (std::string(e.program) == "biostool") {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bios.bin: the image is in use by another program\n");
  } else {
    const std::string check = e.args.size() == 2 && e.args[1] == "logo.bmp"
                                  ? kBanner + CheckingLine("logo.bmp")
                                  : kBanner;
    EXPECT_EQ(r.out, check + "Not open file bios.bin\n\n" + kUsage);
  }
  EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "logo.bmp"}));
}

TEST(ImageInUse, AnImageLockedByAnotherProgramIsNotEdited) {
  // An exclusive lock, and a shared one: a reader's lock keeps the edit away too.
  for (const int lock : {LOCK_EX, LOCK_SH}) {
    for (const Edit& e : Edits()) {
      SCOPED_TRACE(std::string(e.what) + (lock == LOCK_SH ? ", a shared lock" : ""));
      EditOfALockedImage(e, lock);
    }
  }
}

TEST(ImageInUse, AChangeDuringTheEditIsKeptAndTheEditWritesNothing) {
  // The other program changes the image while the edit runs (when the edit makes its result
  // durable): it changes byte 0x300 (in the free room), once with the modification time
  // moving, once with it put back, so that only the bytes tell; or it renames a copy of the
  // same bytes and time over the image, so that only the file's identity tells.
  enum Change { kByte, kByteTimeKept, kCopyRenamedOver };
  const char* const named[] = {"a byte", "a byte, time put back", "a copy renamed over it"};
  for (const Change change : {kByte, kByteTimeKept, kCopyRenamedOver}) {
    for (const Edit& e : Edits()) {
      SCOPED_TRACE(std::string(e.what) + ", " + named[change]);
      ScratchDir dir;
      Bytes image = ImageWithOtherLogo();
      WriteInputs(dir, image);
      const std::string bios = (dir / "bios.bin").string();
      std::vector<std::string> env = {"LD_PRELOAD=" + std::string(BIOSLOGO_READ_FAULT_SHIM),
                                      "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
      uint64_t copy_inode = 0;  // the identity that the image takes with the copy
      if (change == kCopyRenamedOver) {
        WriteBytes(dir / "copy.bin", image);
        fs::last_write_time(dir / "copy.bin", fs::last_write_time(bios));
        copy_inode = InodeOf(dir / "copy.bin");
        env.insert(env.end(), {"BIOSLOGO_APPEAR_AT=fsync", "BIOSLOGO_APPEAR_PATH=" + bios,
                               "BIOSLOGO_APPEAR_KIND=rename:" + (dir / "copy.bin").string()});
      } else {
        env.insert(env.end(), {"BIOSLOGO_WRITE_AT_FSYNC_PATH=" + bios,
                               "BIOSLOGO_WRITE_AT_FSYNC_OFFSET=0x300"});
        if (change == kByteTimeKept) env.push_back("BIOSLOGO_WRITE_AT_FSYNC_KEEP_TIME=1");
        image[0x300] = 0x00;  // 0xFF plus one: the other program's write stays
      }
      ProcessResult r = RunProgram(e.program, e.args, dir.path(), env);
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      if (std::string(e.program) == "biostool") {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kChanged);
      } else {
        ASSERT_GE(r.out.size(), sizeof kChanged - 1);
        EXPECT_EQ(r.out.substr(r.out.size() - (sizeof kChanged - 1)), kChanged);
      }
      EXPECT_EQ(ReadBytes(dir / "bios.bin"), image);
      if (copy_inode != 0) {
        EXPECT_EQ(InodeOf(dir / "bios.bin"), copy_inode);
      }
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "logo.bmp"}));
    }
  }
}

TEST(Ownership, TheReplacedImageKeepsItsOwnerGroupAndModeBits) {
  if (geteuid() != 0) {
    if (UnderCi()) {
      FAIL() << "the ownership test needs root under CI";
    }
    GTEST_SKIP() << "not root: a file of another user cannot be made";
  }
  for (const Edit& e : Edits()) {
    SCOPED_TRACE(e.what);
    ScratchDir dir;
    WriteInputs(dir, ImageWithOtherLogo());
    ASSERT_EQ(chown((dir / "bios.bin").c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod((dir / "bios.bin").c_str(), 04750), 0);
    ProcessResult r = RunProgram(e.program, e.args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir / "bios.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 04750u);
  }
}

TEST(Ownership, AnOwnerThatCannotBeKeptTakesTheSetIdBitsWithIt) {
  Unprivileged user = FindUnprivileged();
  if (!user.missing.empty() || user.prefix.empty()) {
    if (UnderCi()) {
      FAIL() << "the test needs root and a user without privileges under CI";
    }
    GTEST_SKIP() << "needs root and a user without privileges: " << user.missing;
  }
  ScratchDir dir;
  WriteInputs(dir, ImageWithOtherLogo());
  HandOver(dir, user);
  // The image stays root's, writable by all, with both set-id bits.
  ASSERT_EQ(chown((dir / "bios.bin").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((dir / "bios.bin").c_str(), 06777), 0);
  ProcessResult r = RunAs(user, BiostoolBinary(),
                          {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((dir / "bios.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user.uid);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}

// The reading end of the FIFO `path`, open before the writer comes (so that the writer
// neither waits nor fails) and read once the writer has ended; the content is small enough
// for the pipe's buffer.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
  ~FifoReader() {
    if (fd_ >= 0) close(fd_);
  }
  std::string Drain() {
    std::string got;
    char block[4096];
    ssize_t n;
    while ((n = read(fd_, block, sizeof block)) > 0) got.append(block, static_cast<size_t>(n));
    return got;
  }

 private:
  int fd_;
};

TEST(NonRegularOutputs, AFifoGivenAsOutputIsWrittenThroughAndStaysAFifo) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    const char* link;  // a symbolic link to the FIFO under this name, or nullptr
    const char* same;  // the regular file the same command makes, to compare with
    // The keys: for bioslogo /g one that leaves the logo's screen and "y" to the question
    // whether the existing name is overwritten.
    const char* keys = "\x1b";
  };
  const std::vector<Case> cases = {
      {"get", "biostool", {"get", "bios.bin", "out.bmp", "--force"}, nullptr, "ref.bmp"},
      {"get to a link", "biostool", {"get", "bios.bin", "to.bmp", "--force"}, "to.bmp", "ref.bmp"},
      {"insert --output",
       "biostool",
       {"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "out.bmp", "--force"},
       nullptr,
       "ref.bmp"},
      {"bioslogo /g to a link",
       "bioslogo",
       {"bios.bin", "to.bmp", "/g"},
       "to.bmp",
       "ref.bmp",
       "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteInputs(dir, ImageWithOtherLogo());
    // An image with an 8-bit logo, so that get has something to save.
    ProcessResult made =
        RunProgram("biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::vector<std::string> ref_args = c.args;
    for (std::string& a : ref_args) {
      if (a == "out.bmp" || a == "to.bmp") a = c.same;
    }
    if (std::string(c.program) == "bioslogo") ref_args = {"bios.bin", c.same, "/g"};
    ProcessResult ref = RunProgram(c.program, ref_args, dir.path(), {}, c.keys);
    ASSERT_EQ(ref.exit_code, 0) << ref.out << ref.err;
    ASSERT_GT(fs::file_size(dir / c.same), 1000u) << ref.out;
    ASSERT_EQ(mkfifo((dir / "out.bmp").c_str(), 0644), 0);
    if (c.link != nullptr) fs::create_symlink("out.bmp", dir / c.link);
    FifoReader reader(dir / "out.bmp");
    ProcessResult r = RunProgram(c.program, c.args, dir.path(), {}, c.keys);
    const std::string got = reader.Drain();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(got, ReadText(dir / c.same));
    struct stat st;
    ASSERT_EQ(lstat((dir / "out.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

TEST(NonRegularOutputs, AFifoThatNobodyReadsFailsAtOnce) {
  // Opened without waiting for a reader: the command fails instead of hanging.
  const std::string refused =
      "out.bmp: cannot be written (cannot open it for writing: no such device or address); it "
      "is unchanged\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"get", "bios.bin", "out.bmp", "--force"}, refused},
      {{"clear", "bios.bin", "--output", "out.bmp", "--force"}, refused},
      {{"insert", "bios.bin", "logo.bmp", "--no-bios-check", "--output", "out.bmp", "--force"},
       refused},
      {{"convert", "logo.bmp", "out.bmp", "--force"},
       "out.bmp: cannot open it for writing (No such device or address)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    WriteInputs(dir, ImageWithOtherLogo());
    ProcessResult made =
        RunProgram("biostool", {"insert", "bios.bin", "logo.bmp", "--no-bios-check"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_EQ(mkfifo((dir / "out.bmp").c_str(), 0644), 0);
    // A command that waits for a reader would wait for ever: a watchdog ends it (exit 124).
    std::vector<std::string> args = {"60", BiostoolBinary()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessOptions o;
    o.cwd = dir.path();
    ProcessResult r = RunProcess("/usr/bin/timeout", args, o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    struct stat st;
    ASSERT_EQ(lstat((dir / "out.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

TEST(NonRegularInputs, AFifoWithoutAWriterIsRefusedAtOnce) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::string refused = "ff: not a regular file\n";
  const std::vector<Case> cases = {
      {"biostool", {"info", "ff"}, 1, "", refused},
      {"biostool", {"info", "ff", "--json"}, 1, "", refused},
      {"biostool", {"walk", "ff", "--json"}, 1, "", refused},
      {"biostool", {"show", "ff"}, 1, "", refused},
      {"biostool", {"get", "ff", "out.bmp"}, 1, "", refused},
      {"biostool", {"insert", "ff", "logo.bmp"}, 1, "", refused},
      {"biostool", {"insert", "bios.bin", "ff"}, 1, "", refused},
      {"biostool", {"clear", "ff"}, 1, "", refused},
      {"biostool", {"clear", "ff", "--output", "new.bin"}, 1, "", refused},
      {"biostool", {"convert", "ff", "out.bmp"}, 1, "", refused},
      {"bioslogo", {"/c", "--", "ff"}, 1, kBanner + "Not open file ff\n\n" + kUsage, ""},
      {"bioslogo", {"/g", "--", "ff", "out.bmp"}, 0, kBanner + "Not open file ff\n\n", ""},
      {"bioslogo", {"--", "bios.bin", "ff"}, 1, kBanner + "Not open file ff\n\n" + kUsage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    WriteInputs(dir, ImageWithOtherLogo());
    ASSERT_EQ(mkfifo((dir / "ff").c_str(), 0644), 0);
    ProcessResult r = RunProgram(c.program, c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bios.bin", "ff", "logo.bmp"}));
  }
}

TEST(BoundedInputs, AnInputLargerThanItsBoundIsRefusedBeforeItIsRead) {
  struct Case {
    std::vector<std::string> args;
    uint64_t size;  // of big.bin, a sparse file
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"info", "big.bin"},
       (64u << 20) + 1,
       "big.bin: 67,108,865 bytes is larger than any BIOS image (64 MiB at most)\n"},
      {{"insert", "big.bin", "logo.bmp"},
       (64u << 20) + 1,
       "big.bin: 67,108,865 bytes is larger than any BIOS image (64 MiB at most)\n"},
      {{"convert", "logo.bmp", "out.bmp", "--fit", "big.bin"},
       (64u << 20) + 1,
       "big.bin: 67,108,865 bytes is larger than any BIOS image (64 MiB at most)\n"},
      {{"insert", "bios.bin", "big.bin"},
       (256u << 20) + 1,
       "big.bin: 268,435,457 bytes is larger than any picture (256 MiB at most)\n"},
      {{"convert", "big.bin", "out.bmp"},
       (256u << 20) + 1,
       "big.bin: 268,435,457 bytes is larger than any picture (256 MiB at most)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    WriteInputs(dir, ImageWithOtherLogo());
    { std::ofstream(dir / "big.bin"); }
    fs::resize_file(dir / "big.bin", c.size);
    ProcessResult r = RunProgram("biostool", c.args, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The bound itself is a size an image may have.
  ScratchDir dir;
  { std::ofstream(dir / "edge.bin"); }
  fs::resize_file(dir / "edge.bin", 64u << 20);
  ProcessResult r = RunProgram("biostool", {"info", "edge.bin"}, dir.path());
  EXPECT_EQ(r.err.find("larger than"), std::string::npos) << r.err;
  // A picture may be larger than any image: a PNG followed by zeros to just over 64 MiB is
  // converted as the PNG alone is.
  WriteInputs(dir, ImageWithOtherLogo());
  ASSERT_EQ(RunProgram("biostool", {"convert", "logo.bmp", "small.png"}, dir.path()).exit_code, 0);
  fs::copy_file(dir / "small.png", dir / "big.png");
  fs::resize_file(dir / "big.png", (64u << 20) + 1);
  ProcessResult small = RunProgram("biostool", {"convert", "small.png", "small.bmp"}, dir.path());
  ProcessResult big = RunProgram("biostool", {"convert", "big.png", "big.bmp"}, dir.path());
  EXPECT_EQ(big.exit_code, 0) << big.err;
  EXPECT_EQ(big.err, "");
  ASSERT_EQ(small.exit_code, 0) << small.err;
  EXPECT_EQ(ReadBytes(dir / "big.bmp"), ReadBytes(dir / "small.bmp"));
}

}  // namespace
}  // namespace bioslogo::testing
