// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/temp_files.h"

namespace bioslogo::files {
namespace {

constexpr int kTempAttempts = 255;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Everything that exists and is not a directory counts here, a device or a FIFO included; stat
// follows links, so a link is judged by its target.
bool IsRegularFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The file opened without blocking and checked to be a regular file, then as a stream.
FilePtr OpenRegular(const std::string& name, const char* mode) {
  // A '+' anywhere in the mode asks for reading and writing, otherwise the file is opened for
  // reading only. Neither O_CREAT nor O_TRUNC is given, so a missing file fails with ENOENT and an
  // existing one keeps its contents.
  const int flags = (std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FilePtr();
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const int error = known && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    // errno is set after close, which may change it. OpenExisting reads it to decide on its
    // fallback, and its callers see it as the reason.
    errno = error;
    return FilePtr();
  }
  // Only the opening must not wait; the flag is cleared so that the stream built on the descriptor
  // reads in the ordinary blocking way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
  // close.
  if (f == nullptr) close(fd);
  return FilePtr(f);
}

}  // namespace

core::Result<std::string> ReserveUniqueName(const std::string& directory, const char* stem) {
  int error = 0;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    // mkstemp needs a name that ends in six X and overwrites them in place, so each attempt builds
    // the name afresh and passes a writable copy with its own end byte.
    std::string name = (directory.empty() ? std::string("./") : directory) + stem + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The file is the registry's from the moment it exists.
    TerminatingSignalsBlocked held;
    int fd = mkstemp(buffer.data());
    if (fd >= 0) {
      close(fd);
      std::string reserved(buffer.data());
      if (!KeepTempFile(reserved)) {
        return core::SystemError(core::ErrorCode::kTooManyTempFiles, EMFILE, reserved);
      }
      return reserved;
    }
    // Kept at once, since releasing `held` at the end of this pass and the calls of the next one
    // may change errno.
    error = errno;
  }
  return core::SystemError(core::ErrorCode::kCannotCreate, error);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash stays, so that a file name can be appended directly: "a/b.bin" gives "a/". Only '/'
  // separates here, while DirectoryPrefix also takes '\\' and ':'.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string ToUpperAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ResolveExistingName(const std::string& name) {
  if (name.empty()) return std::string();
  struct stat st;
  // An exact name wins before the directory is searched, even when other entries differ from it
  // only in case.
  if (stat(name.c_str(), &st) == 0) return name;
  std::string directory = DirectoryOf(name);
  std::string base = name.substr(directory.size());
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  int matches = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (EqualsIgnoreCase(entry->d_name, base)) {
      ++matches;
      found = directory + entry->d_name;
    }
  }
  closedir(dir);
  // Two candidates are no answer: asked for "Bios.bin" with both BIOS.BIN and bios.bin present,
  // matches is 2 and the result is empty rather than whichever entry came last.
  return matches == 1 ? found : std::string();
}

FilePtr OpenExisting(const std::string& name, const char* mode) {
  FilePtr f = OpenRegular(name, mode);
  // Only a missing name starts the case-blind search. A refusal for another reason, such as
  // permissions, is returned as it is, so that no similarly named file is opened in its place.
  if (!f && errno == ENOENT) {
    std::string actual = ResolveExistingName(name);
    if (!actual.empty() && actual != name) f = OpenRegular(actual, mode);
  }
  return f;
}

OverwritePreparation PrepareOverwrite(const std::string& name) {
  std::string actual = ResolveExistingName(name);
  if (actual.empty() || !IsRegularFile(actual)) return kNothingToOverwrite;
  struct stat st;
  if (stat(actual.c_str(), &st) != 0) return kNotMadeWritable;
  if ((st.st_mode & S_IWUSR) != 0) return kMadeWritable;
  // The mask drops the file type from st_mode and keeps the permission and set-id bits, so 0444
  // becomes 0644 and the rights of group and others stay as they were.
  return chmod(actual.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? kMadeWritable
                                                                    : kNotMadeWritable;
}

std::string DirectoryPrefix(const std::string& pattern) {
  // DOS forms count as well: "C:LOGO.BMP" has the prefix "C:", and BaseName cuts exactly this
  // prefix off.
  size_t at = pattern.find_last_of("/\\:");
  return at == std::string::npos ? std::string() : pattern.substr(0, at + 1);
}

std::string BaseName(const std::string& name) {
  return name.substr(DirectoryPrefix(name).size());
}

int64_t FileLength(FILE* stream) {
  long position = std::ftell(stream);
  if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  std::fseek(stream, position, SEEK_SET);
  return end;
}

// ---- inputs read whole ----

namespace {

using core::ErrorCode;
using core::SystemError;

// Identity is a private type of InputFile that a free function cannot name, so the member
// functions pass it in as the template argument. The values must stay in the order of its fields:
// device, inode, size, seconds, nanoseconds.
template <typename Identity>
Identity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// A file longer than the bound: its length (or the length it grew to) as the error's size.
core::Error TooLarge(uint64_t length) {
  core::Error error = SystemError(ErrorCode::kFileTooLarge, EFBIG);
  error.size = length;
  return error;
}

// Reads at most `limit` bytes of `fd` from its start into `bytes`; more is kFileTooLarge.
core::Status ReadBounded(int fd, uint64_t limit, std::vector<uint8_t>& bytes) {
  uint8_t block[1 << 16];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(ErrorCode::kCannotRead, errno);
    if (n == 0) return {};
    // Comparing with the room left avoids a sum that could overflow, and relies on `bytes` never
    // exceeding the limit, so callers pass it empty. With a limit of 100000, a first block of
    // 65536 leaves 34464; a second of 40000 is refused and reported as 105536.
    if (static_cast<uint64_t>(n) > limit - bytes.size()) {
      return TooLarge(bytes.size() + static_cast<uint64_t>(n));
    }
    bytes.insert(bytes.end(), block, block + n);
  }
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
}

core::Status InputFile::Read(const std::string& name, uint64_t limit, bool lock) {
  name_ = name;
  bytes_.clear();
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return SystemError(ErrorCode::kCannotOpen, errno);
  struct stat st;
  if (fstat(fd_, &st) != 0) return SystemError(ErrorCode::kCannotRead, errno);
  if (S_ISDIR(st.st_mode)) return SystemError(ErrorCode::kIsDirectory, EISDIR);
  if (!S_ISREG(st.st_mode)) return SystemError(ErrorCode::kNotRegularFile, EINVAL);
  if (static_cast<uint64_t>(st.st_size) > limit) return TooLarge(static_cast<uint64_t>(st.st_size));
  // The lock comes before the first byte is read, so that another program that also uses flock
  // cannot change the file between the reading and the edit. A lock held elsewhere gives
  // EWOULDBLOCK and is told apart from a real failure.
  if (lock && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    return SystemError(errno == EWOULDBLOCK ? ErrorCode::kFileInUse : ErrorCode::kCannotRead,
                       errno);
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // The length is only a hint: the file may change while it is read.
  bytes_.reserve(static_cast<size_t>(st.st_size));
  if (core::Status read = ReadBounded(fd_, limit, bytes_); !read) return read;
  // The state is taken again after the reading, since the size and time from before it may be out
  // of date. StillTheSame compares against this later state.
  if (fstat(fd_, &st) != 0) return SystemError(ErrorCode::kCannotRead, errno);
  identity_ = IdentityOf<Identity>(st);
  return {};
}

// Ask this before TakeBytes: once the bytes are moved out, their count no longer matches the
// recorded size of a file that was not empty.
bool InputFile::StillTheSame() const {
  struct stat st;
  // The name is looked up anew instead of asking the descriptor, which would go on showing the old
  // file after another was renamed over it.
  if (fd_ < 0 || stat(name_.c_str(), &st) != 0) return false;
  if (IdentityOf<Identity>(st) != identity_ || identity_.size != bytes_.size()) return false;
  // The same bytes: a write within the same tick of the clock leaves the time as it was.
  std::vector<uint8_t> again;
  // Read left the descriptor at the end, so it is rewound first. The old length serves as the
  // limit, so a file that has grown meanwhile fails the read and counts as changed.
  if (lseek(fd_, 0, SEEK_SET) != 0 || !ReadBounded(fd_, bytes_.size(), again)) return false;
  return again == bytes_;
}

core::Status ReadStandardInput(uint64_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (isatty(STDIN_FILENO)) return SystemError(ErrorCode::kNotRegularFile, ENOTTY);
  return ReadBounded(STDIN_FILENO, limit, bytes);
}

bool NameExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

namespace {

bool SameIdentity(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device, so both must agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The last part of a name, without the slashes at its end ("a/b/" is b).
std::string LastPart(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The directory that holds the name's last part.
bool DirectoryIdentity(std::string name, struct stat& st) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // The slashes at the end are gone by now, so "a/b/" gives "a/", the directory that holds b, and
  // not b itself.
  const std::string directory = DirectoryOf(name);
  return stat(directory.empty() ? "." : directory.c_str(), &st) == 0;
}

}  // namespace

bool SameFile(const std::string& output, const std::string& input, bool input_is_standard_input) {
  struct stat out_st, in_st;
  const bool out_exists = stat(output.c_str(), &out_st) == 0;
  if (input_is_standard_input) {
    return out_exists && fstat(STDIN_FILENO, &in_st) == 0 && SameIdentity(out_st, in_st);
  }
  // When both exist the inode alone decides, so two hard links to one file are the same although
  // their names differ.
  if (out_exists && stat(input.c_str(), &in_st) == 0) return SameIdentity(out_st, in_st);
  // A name that leads nowhere yet: the same name in the same directory.
  struct stat out_dir, in_dir;
  // The directories are compared by identity and not by spelling: "x.bin" and "./x.bin" are the
  // same file to be, even before it is created.
  return LastPart(output) == LastPart(input) && DirectoryIdentity(output, out_dir) &&
         DirectoryIdentity(input, in_dir) && SameIdentity(out_dir, in_dir);
}

}  // namespace bioslogo::files
