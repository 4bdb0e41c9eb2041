// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests: the shared reference data, scratch directories, running the
// real binaries, files as bytes, and capturing the console of library calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bioslogo::classic {}
namespace bioslogo::terminal {}
namespace bioslogo {
// The tests reach the classic program's and the console's functions as the programs do.
using namespace classic;   // NOLINT(google-build-using-namespace)
using namespace terminal;  // NOLINT(google-build-using-namespace)
}  // namespace bioslogo

namespace bioslogo::testing {

namespace fs = std::filesystem;

// ../shared beside the checkout (the environment's BIOSLOGO_TEST_SHARED_DIR names another
// folder instead, for the test of the rule below), when it is there: a folder with corpus/.
std::optional<fs::path> SharedDir();

// Why a test that needs `relative` inside ../shared (nothing: the folder itself) cannot run,
// or "" when it can.
std::string SharedMissing(const fs::path& relative);

// True when the tests run under CI (the environment's CI is "true").
bool UnderCi();

// The one rule for a test that needs the shared reference data, ../shared or a file inside
// it (`relative`): on a developer's machine the test is skipped with a message when it is
// absent; under CI it fails, so that a CI without the data cannot pass silently. Returns from
// the test body (or from the void helper that uses it).
#define BIOSLOGO_REQUIRE_SHARED_FILE(relative)                                                \
  do {                                                                                        \
    const std::string bioslogo_missing_ = ::bioslogo::testing::SharedMissing(relative);       \
    if (!bioslogo_missing_.empty()) {                                                         \
      if (::bioslogo::testing::UnderCi()) {                                                   \
        GTEST_FAIL() << bioslogo_missing_ << " (under CI=true missing reference data fails)"; \
      }                                                                                       \
      GTEST_SKIP() << bioslogo_missing_ << ": skipping the reference-data test";              \
    }                                                                                         \
  } while (0)
#define BIOSLOGO_REQUIRE_SHARED() BIOSLOGO_REQUIRE_SHARED_FILE(::bioslogo::testing::fs::path())

// The one rule for a test that needs a tool, a library feature or a privilege the machine
// lacks: on a developer's machine the test is skipped with `why`; under CI it fails with
// it, so that a CI without the tool cannot pass silently. Returns from the test body (or
// from the void helper that uses it).
#define BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING(why)                              \
  do {                                                                       \
    if (::bioslogo::testing::UnderCi()) {                                    \
      GTEST_FAIL() << why << " (under CI=true a missing tool is a failure)"; \
    } else {                                                                 \
      GTEST_SKIP() << why;                                                   \
    }                                                                        \
  } while (0)

fs::path BioslogoBinary();
fs::path BiostoolBinary();
fs::path SourceDir();

// A fresh directory under the system's temporary directory, removed with its content.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries, sorted (hidden ones included).
  std::vector<std::string> Entries() const;

 private:
  fs::path path_;
};

// Makes another directory the current one for its lifetime and then comes back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& path) : saved_(fs::current_path()) {
    fs::current_path(path);
  }
  ~CurrentDirectory() { fs::current_path(saved_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path saved_;
};

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  fs::path cwd;                  // empty: the test's own
  std::string stdin_data;        // fed to standard input, then closed
  std::string argv0;             // empty: the binary's path
  std::vector<std::string> env;  // extra NAME=VALUE entries
};

ProcessResult RunProcess(const fs::path& binary, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// bioslogo with argv[0] "bioslogo", in `cwd`.
ProcessResult RunBioslogo(const std::vector<std::string>& args, const fs::path& cwd,
                          const std::string& stdin_data = "");

// CRC-16/ARC computed bit by bit (reflected polynomial 0xA001, start 0, no final XOR): the
// tests' own, apart from the codec's table-driven one. "123456789" gives 0xBB3D.
uint16_t ReferenceCrc16(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes);
std::string ReadText(const fs::path& path);
// The 8-bit sum of all the bytes, added up here for the tests.
unsigned Sum8(const std::vector<uint8_t>& bytes);
// `described` with the byte at `at` set so that its 8-bit sum is that of `before`: an
// image as the description lays it out, with the one balance byte of a change that keeps
// the sum.
std::vector<uint8_t> SumKept(std::vector<uint8_t> described, const std::vector<uint8_t>& before,
                             size_t at);

// Captures what library code prints through the console, and the exit code when it ends
// the run. Streams are restored when the capture ends.
struct Captured {
  std::optional<int> exit_code;  // set when the code ended the run
  std::string out;
  std::string err;
};
Captured Capture(const std::function<void()>& body);

}  // namespace bioslogo::testing
