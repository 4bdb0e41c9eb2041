// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_util.h"
#include "classic/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>
#include <vector>

#include "files/replacement.h"
#include "files/temp_files.h"
#include "support/test_support.h"
#include "support/unprivileged.h"
#include "terminal/console.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::CurrentDirectory;
using testing::ScratchDir;
namespace fs = testing::fs;

// Runs the file helpers on real files: temporary names, name splitting, whole-file loading,
// case-blind opening, the overwrite question and the replacement of a file. Tests that use
// relative names enter their scratch directory first, because those names resolve against the
// working directory. Calls that print or may end the run go through Capture, which hands back the
// text and the exit code, if there was one. The last two tests look at the error values
// themselves, so no console text is involved there. ModeOf yields 0 when the file cannot be
// examined, which matches none of the modes expected here.
mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TempName, ReservedRegisteredAndDistinct) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  std::string first = OrEndRun(NewTempName());
  // Both names are taken before either is removed, so the second call has to avoid a name that is
  // still in use.
  std::string second = OrEndRun(NewTempName());
  EXPECT_EQ(first.substr(0, 2), "./");
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    // A name is reserved by an empty file that already exists, not just by a string; mode 0600
    // keeps other users out of what is written there later.
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_EQ(fs::file_size(name), 0u) << name;
    EXPECT_EQ(ModeOf(name), 0600u) << name;
    EXPECT_TRUE(files::IsTempFileRegistered(name)) << name;
  }
  // Removal has to undo both halves of the reservation, the file on disk and its entry in the
  // register.
  files::RemoveTempFile(first);
  files::RemoveTempFile(second);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(files::IsTempFileRegistered(first));
}

// Root writes into any directory: as root, the check runs as nobody.
TEST(TempName, UnwritableDirectoryEndsTheRun) {
  testing::RunUnprivileged([] {
    ScratchDir dir;
    fs::create_directory(dir / "locked");
    // Without the write bit the directory can still be entered and listed, so creating the file is
    // the step that fails.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    CurrentDirectory here(dir / "locked");
    Captured c = Capture([] { (void)OrEndRun(NewTempName()); });
    EXPECT_EQ(c.out, "Created file failed!\n");
    EXPECT_EQ(c.exit_code, 1);
  });
}

TEST(DirectoryPrefix, UpToTheLastSeparator) {
  // Slash, backslash and colon all count as separators, and the last one of any kind decides. In
  // a/b\c:d*.x that is the colon, so the prefix is a/b\c: with the colon kept; without a separator
  // the prefix is empty.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\BIOS\\*.BIN", "C:\\BIOS\\"},
      {"A:*.BIN", "A:"},
      {"\\*.BIN", "\\"},
      {"*.BIN", ""},
      {"roms/*.bin", "roms/"},
      {"/srv/roms/a?.bin", "/srv/roms/"},
      {"a/b\\c:d*.x", "a/b\\c:"},
      {"", ""},
  };
  for (const auto& [pattern, prefix] : cases) {
    EXPECT_EQ(files::DirectoryPrefix(pattern), prefix) << pattern;
  }
}

TEST(BaseName, WhatFollowsTheLastSeparator) {
  // The name is only cut, never resolved: the .. in the second case plays no part. A name that
  // ends in a separator has an empty base.
  const std::pair<std::string, std::string> cases[] = {
      {"logo.bmp", "logo.bmp"},
      {"pics/sub/../sub/logo.bmp", "logo.bmp"},
      {"C:\\PICS\\LOGO.BMP", "LOGO.BMP"},
      {"A:LOGO.BMP", "LOGO.BMP"},
      {"a/b\\c:my logo.bmp", "my logo.bmp"},
      {"pics/", ""},
      {"", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(files::BaseName(name), base) << name;
}

TEST(FileLength, KeepsThePosition) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(files::FileLength(f), 0);
  EXPECT_EQ(std::ftell(f), 0);
  std::fputs("0123456789", f);
  // Starting from 3, neither the beginning nor the end, shows that the position is put back: a
  // measurement that seeks and does not return would leave 0 or 10 here.
  std::fseek(f, 3, SEEK_SET);
  EXPECT_EQ(files::FileLength(f), 10);
  EXPECT_EQ(std::ftell(f), 3);
  std::fclose(f);
}

TEST(LoadWholeFile, LoadsAHundredThousandBytes) {
  ScratchDir dir;
  std::vector<uint8_t> bytes(100000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so a block loaded to the
  // wrong place shows up. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 modulo 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  testing::WriteBytes(dir / "big.bin", bytes);
  std::vector<uint8_t> loaded;
  Captured c = Capture([&] { loaded = OrEndRun(LoadWholeFile((dir / "big.bin").string())); });
  EXPECT_FALSE(c.exit_code.has_value());
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(loaded, bytes);
}

TEST(LoadWholeFile, MissingFileEndsWithZero) {
  ScratchDir dir;
  const std::string name = (dir / "none.bmp").string();
  Captured c = Capture([&] { OrEndRun(LoadWholeFile(name)); });
  EXPECT_EQ(c.out, "Not open file " + name);
  // A missing file ends the run, yet with exit code 0, and the message has no line end.
  EXPECT_EQ(c.exit_code, 0);
}

TEST(OpenExisting, CaseBlindWhenExactlyOneEntryMatches) {
  ScratchDir dir;
  testing::WriteBytes(dir / "Bios.Bin", {'o', 'n', 'e'});
  files::FilePtr f = files::OpenExisting((dir / "BIOS.BIN").string(), "rb");
  ASSERT_TRUE(f);
  // Four zeroed bytes for three read ones leave the terminator that the string comparison needs.
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, f.get()), 3u);
  EXPECT_STREQ(text, "one");
  EXPECT_EQ(files::ResolveExistingName((dir / "bios.bin").string()), (dir / "Bios.Bin").string());

  // Now Bios.Bin and BIOS.bin both match bios.BIN without regard to case, and neither matches it
  // exactly. The choice would be arbitrary, so the open fails and the resolved name is empty.
  testing::WriteBytes(dir / "BIOS.bin", {'t', 'w', 'o'});
  EXPECT_FALSE(files::OpenExisting((dir / "bios.BIN").string(), "rb"));
  EXPECT_EQ(files::ResolveExistingName((dir / "bios.BIN").string()), "");
  // The exact name wins over its case-blind twins.
  EXPECT_TRUE(files::OpenExisting((dir / "BIOS.bin").string(), "rb"));
  // A directory is not a file to open.
  fs::create_directory(dir / "Roms");
  EXPECT_FALSE(files::OpenExisting((dir / "roms").string(), "rb"));
}

// AskOverwrite with the keys read from a pipe that holds `keys`.
struct Answer {
  // 99 is no result that AskOverwrite is expected to give, so a call that never returned one is
  // noticed.
  int result = 99;
  Captured console;
};

// The keys are written before the question is asked, so they must fit the pipe's buffer; the
// longest here is three bytes. The writing end is closed at once, so that reading past the last
// key meets the end of input instead of waiting.
Answer AskWithKeys(const std::string& name, const std::string& keys) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  if (!keys.empty() && write(fds[1], keys.data(), keys.size()) < 0) std::abort();
  close(fds[1]);
  SetKeyInput(fds[0]);
  Answer a;
  a.console = Capture([&] { a.result = AskOverwrite(name); });
  // The key input goes back to standard input before the pipe is closed, so that no later read
  // uses a closed descriptor.
  SetKeyInput(STDIN_FILENO);
  close(fds[0]);
  return a;
}

// The keys fed in, the result and the exact console text. The result is -1 for yes, 1 for all, and
// 0 for no or for keys that run out.
struct QuestionCase {
  std::string keys;
  int result;
  std::string out;
};

TEST(AskOverwrite, ScriptedAnswers) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  testing::WriteBytes("logo.bmp", {'B', 'M'});
  const std::string q = "Overwrite LOGO.BMP (Yes/No/All)?";
  // A key that is no answer is echoed with a line end and the question comes again; a line feed
  // counts as such a key. So x, line feed, N asks three times, and the second echo is two line
  // ends. Yes and All are followed by a line end, No is not. The file's name is shown in capitals.
  const QuestionCase cases[] = {
      {"y", -1, q + "y\n"},
      {"Y", -1, q + "Y\n"},
      {"a", 1, q + "a\n"},
      {"A", 1, q + "A\n"},
      {"n", 0, q + "n"},
      {"N", 0, q + "N"},
      {"xy", -1, q + "x\n" + q + "y\n"},
      {"x\nN", 0, q + "x\n" + q + "\n\n" + q + "N"},
      {"", 0, q},
      {"x", 0, q + "x\n" + q},
  };
  for (const QuestionCase& c : cases) {
    Answer a = AskWithKeys("logo.bmp", c.keys);
    EXPECT_EQ(a.result, c.result) << c.keys;
    EXPECT_EQ(a.console.out, c.out) << c.keys;
    EXPECT_FALSE(a.console.exit_code.has_value()) << c.keys;
  }
}

TEST(AskOverwrite, ReadOnlyFileIsWritableOnceAsked) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  testing::WriteBytes("logo.bmp", {'B', 'M'});
  fs::permissions("logo.bmp", fs::perms::owner_read | fs::perms::group_read);
  Answer a = AskWithKeys("logo.bmp", "N");
  EXPECT_EQ(a.result, 0);
  // The mode was 0440: asking adds the owner's write bit, and it stays even though the answer was
  // no.
  EXPECT_EQ(ModeOf("logo.bmp"), 0640u);
  EXPECT_EQ(files::PrepareOverwrite("logo.bmp"), 1);
}

TEST(AskOverwrite, MissingFileAsksNothing) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  fs::create_directory("folder.bmp");
  for (const char* name : {"none.bmp", "folder.bmp"}) {
    // The key n is ready, so a question would have given 0; -1 with no output shows that none was
    // asked. A directory counts as no file to overwrite.
    Answer a = AskWithKeys(name, "n");
    EXPECT_EQ(a.result, -1) << name;
    EXPECT_EQ(a.console.out, "") << name;
    EXPECT_EQ(files::PrepareOverwrite(name), 0) << name;
  }
}

TEST(ReplaceFile, NewContentKeepsThePermissionBits) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  fs::create_directory("out");
  testing::WriteBytes("out/bios.bin", {1, 2, 3});
  // 0640 differs from the 0600 of the temporary source, so the bits found afterwards must come
  // from the old target.
  fs::permissions("out/bios.bin", static_cast<fs::perms>(0640));
  const std::string source = OrEndRun(NewTempName());
  testing::WriteBytes(source, {9, 8, 7, 6});
  bool replaced = false;
  Captured c = Capture([&] { replaced = ReplaceFile("out/bios.bin", source); });
  EXPECT_TRUE(replaced);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(testing::ReadBytes("out/bios.bin"), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(ModeOf("out/bios.bin"), 0640u);
  // Success uses up the source: its file and its registration are both gone, and the caller has
  // nothing to remove.
  EXPECT_FALSE(fs::exists(source));
  EXPECT_FALSE(files::IsTempFileRegistered(source));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
  EXPECT_EQ(fs::directory_iterator("out")->path().filename(), "bios.bin");
}

// As root, the check runs as nobody.
TEST(ReplaceFile, UnwritableDirectoryLeavesTheTargetAlone) {
  testing::RunUnprivileged([] {
    ScratchDir dir;
    CurrentDirectory here(dir.path());
    fs::create_directory("locked");
    testing::WriteBytes("locked/bios.bin", {1, 2, 3});
    // The directory is locked only after the target is in it. The source lies in the writable
    // parent, so the refusal concerns the target's directory alone.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string source = OrEndRun(NewTempName());
    testing::WriteBytes(source, {9, 8, 7, 6});
    bool replaced = true;
    Captured c = Capture([&] { replaced = ReplaceFile("locked/bios.bin", source); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(c.out,
              "Could not replace locked/bios.bin (cannot create a file beside it: Permission "
              "denied); it is unchanged.\n");
    EXPECT_EQ(testing::ReadBytes("locked/bios.bin"), (std::vector<uint8_t>{1, 2, 3}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("locked")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"bios.bin"});
    // After a failure the source still belongs to the caller, who has to remove it.
    EXPECT_TRUE(fs::exists(source));
    files::RemoveTempFile(source);
  });
}

// Each way a whole read fails is a code of its own with the system's errno; whom the file
// is about is the caller's to say.
TEST(InputFile, EachFailureHasItsCodeAndErrno) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  testing::WriteBytes("four", {1, 2, 3, 4});
  testing::WriteBytes("locked", {1});
  // A flock lock belongs to the open file description, not to the process, so this second opening
  // conflicts with the one Read makes, and one process can play both sides.
  const int holder = open("locked", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const struct {
    const char* name;
    bool lock;
    core::ErrorCode code;
    int system_error;
    uint64_t size;
  } cases[] = {
      {"none", false, core::ErrorCode::kCannotOpen, ENOENT, 0},
      {"folder", false, core::ErrorCode::kIsDirectory, EISDIR, 0},
      {"fifo", false, core::ErrorCode::kNotRegularFile, EINVAL, 0},
      {"four", false, core::ErrorCode::kFileTooLarge, EFBIG, 4},
      {"locked", true, core::ErrorCode::kFileInUse, EWOULDBLOCK, 0},
  };
  for (const auto& c : cases) {
    files::InputFile input;
    // The bound is 3 bytes: the file four exceeds it and reports its size of 4, while locked has
    // one byte, so only its lock can stop it.
    const core::Status read = input.Read(c.name, 3, c.lock);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().code, c.code) << c.name;
    EXPECT_EQ(read.error().system_error, c.system_error) << c.name;
    EXPECT_EQ(read.error().size, c.size) << c.name;
    EXPECT_EQ(read.error().subject, core::Subject::kNone) << c.name;
  }
  // Closing the descriptor drops the lock; the same read then succeeds, which shows that the lock
  // alone caused the refusal.
  close(holder);
  files::InputFile input;
  EXPECT_TRUE(input.Read("locked", 3, true));
}

// A replacement that cannot be made is about the file it writes: what could not be done in
// the detail, the system's errno, and a code of its own for an edited file that changed.
TEST(PendingReplacement, FailuresAreAboutTheOutput) {
  ScratchDir dir;
  CurrentDirectory here(dir.path());
  testing::WriteBytes("kept", {1, 2});
  fs::permissions("kept", static_cast<fs::perms>(0444));
  testing::WriteBytes("taken", {1});
  fs::create_directory("folder");
  const std::vector<uint8_t> content = {7, 7, 7};
  // taken is refused only because replace is false; the other two allow replacing and are refused
  // for what they are.
  const struct {
    const char* target;
    bool replace;
    int system_error;
    const char* detail;
  } cases[] = {
      {"kept", true, EACCES, "it is read-only"},
      {"taken", false, EEXIST, "it exists"},
      {"folder", true, EISDIR, "it is a directory"},
  };
  for (const auto& c : cases) {
    files::PendingReplacement pending;
    const core::Status prepared = pending.Prepare(c.target, content, c.replace);
    ASSERT_FALSE(prepared) << c.target;
    EXPECT_EQ(prepared.error().code, core::ErrorCode::kCannotWrite) << c.target;
    EXPECT_EQ(prepared.error().system_error, c.system_error) << c.target;
    EXPECT_EQ(prepared.error().detail, c.detail) << c.target;
    EXPECT_EQ(prepared.error().subject, core::Subject::kOutput) << c.target;
  }
  EXPECT_EQ(testing::ReadBytes("kept"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(testing::ReadBytes("taken"), (std::vector<uint8_t>{1}));

  testing::WriteBytes("edited", {1, 2, 3});
  files::InputFile read;
  ASSERT_TRUE(read.Read("edited", 16, true));
  // flock locks are advisory, so this write goes through although the file was read with a lock.
  // It comes before Prepare, which still succeeds: the change is noticed only by Commit, which is
  // given the earlier read.
  testing::WriteBytes("edited", {4, 5});
  files::PendingReplacement pending;
  ASSERT_TRUE(pending.Prepare("edited", content));
  const core::Status committed = pending.Commit(&read);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().code, core::ErrorCode::kFileChanged);
  EXPECT_EQ(committed.error().subject, core::Subject::kOutput);
  // The other writer's two bytes stay, neither the content first read nor the prepared one.
  EXPECT_EQ(testing::ReadBytes("edited"), (std::vector<uint8_t>{4, 5}));
}

}  // namespace
}  // namespace bioslogo
