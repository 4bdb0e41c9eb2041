// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "classic/run_end.h"
#include "terminal/console.h"

namespace bioslogo::testing {

// The environment is read on every call and wins over the compiled-in folder. The folder counts
// only when it holds a corpus directory, and the error_code form of the check turns a path that
// does not exist into a plain no instead of an exception.
std::optional<fs::path> SharedDir() {
  const char* other = std::getenv("BIOSLOGO_TEST_SHARED_DIR");
  fs::path p = fs::path(other != nullptr ? other : BIOSLOGO_SHARED_DIR);
  std::error_code ec;
  if (fs::is_directory(p / "corpus", ec)) return fs::weakly_canonical(p);
  return std::nullopt;
}

// The folder is checked before the file, so when both are missing the message names the folder.
std::string SharedMissing(const fs::path& relative) {
  const std::optional<fs::path> shared = SharedDir();
  if (!shared) return "../shared is absent";
  std::error_code ec;
  if (!relative.empty() && !fs::exists(*shared / relative, ec)) {
    return relative.string() + " is absent from ../shared";
  }
  return "";
}

uint16_t ReferenceCrc16(const std::vector<uint8_t>& bytes) {
  unsigned crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    // Each byte takes eight steps, low bit first. A lone byte 0x80 shifts down to 1 in seven steps
    // and the eighth gives 0xA001; empty input leaves 0.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return static_cast<uint16_t>(crc);
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts; "false", an empty value or an unset variable means a
  // developer's machine.
  return ci != nullptr && std::string_view(ci) == "true";
}

fs::path BioslogoBinary() {
  return fs::path(BIOSLOGO_BINARY);
}
fs::path BiostoolBinary() {
  return fs::path(BIOSTOOL_BINARY);
}
fs::path SourceDir() {
  return fs::path(BIOSLOGO_SOURCE_DIR);
}

ScratchDir::ScratchDir() {
  std::string templ = (fs::temp_directory_path() / "bioslogo-test-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a writable copy with its own
  // terminating zero.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) std::abort();
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Undo permission changes a test made so the tree can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A directory gets its owner bits back before the increment descends into it, so a
    // subdirectory that a test locked can still be listed and emptied.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ProcessResult RunProcess(const fs::path& binary, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input pipe's write end as well, or it would never see
    // the end of its standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    // The directory changes before execv, so a relative binary path is resolved from the new one.
    // Status 127 reports a failure of either call.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    std::vector<std::string> argv_s;
    argv_s.push_back(options.argv0.empty() ? binary.string() : options.argv0);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once argv_s is complete, because growing it could move the
    // strings.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the write ends of the output pipes, its reads would never reach end of
  // file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child may exit without reading its input; the write then fails with an error instead of
  // killing the test program. The setting stays in force after the call.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.stdin_data.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  // The loop ends when both output pipes reach end of file, even if some input is still unsent.
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      if (fds[i].fd == in_fd) {
        ssize_t w =
            write(in_fd, options.stdin_data.data() + written, options.stdin_data.size() - written);
        // A write may take only part of the data, so the next one continues from this count.
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == options.stdin_data.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      bool is_out = fds[i].fd == out_pipe[0];
      if (r <= 0) {
        (is_out ? out_open : err_open) = false;
      } else {
        (is_out ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGABRT, signal 6, gives 134.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult RunBioslogo(const std::vector<std::string>& args, const fs::path& cwd,
                          const std::string& stdin_data) {
  ProcessOptions o;
  o.cwd = cwd;
  o.stdin_data = stdin_data;
  o.argv0 = "bioslogo";
  return RunProcess(BioslogoBinary(), args, o);
}

unsigned Sum8(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum = (sum + b) % 256;
  return sum;
}

std::vector<uint8_t> SumKept(std::vector<uint8_t> described, const std::vector<uint8_t>& before,
                             size_t at) {
  // Adding 256 keeps the unsigned subtraction from wrapping. With described {10, 20, 30}, at 1 and
  // a wanted sum of 100, rest is 40 and the byte becomes 60.
  const unsigned rest = (Sum8(described) + 256 - described.at(at)) % 256;
  described.at(at) = static_cast<uint8_t>((Sum8(before) + 256 - rest) % 256);
  return described;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The buffer iterator takes raw bytes without skipping whitespace; a file that cannot be opened
  // yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {
std::string Drain(FILE* f) {
  std::fflush(f);
  // The body's writes left the position at the end, so reading has to start over from the
  // beginning.
  std::rewind(f);
  std::string s;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  return s;
}
}  // namespace

Captured Capture(const std::function<void()>& body) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  SetConsoleStreams(out, err);
  Captured c;
  try {
    body();
  } catch (const RunEnded& end) {
    // A body that returns normally leaves exit_code empty, which differs from ending the run with
    // code 0.
    c.exit_code = end.code;
  }
  // The console lets go of the temporary files before they are drained and closed.
  SetConsoleStreams(nullptr, nullptr);
  c.out = Drain(out);
  c.err = Drain(err);
  std::fclose(out);
  std::fclose(err);
  return c;
}

}  // namespace bioslogo::testing
