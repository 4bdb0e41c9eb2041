#include "app/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/console.h"
#include "app/run_end.h"
#include "app/temp_files.h"

namespace bioslogo::app {
namespace {

constexpr int kTempAttempts = 255;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsRegularFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Makes a new empty file in `directory` ("" for the current one, else ending in '/').
std::string ReserveUniqueName(const std::string& directory, const char* stem) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = (directory.empty() ? std::string("./") : directory) + stem + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The file is the registry's from the moment it exists.
    TerminatingSignalsBlocked held;
    int fd = mkstemp(buffer.data());
    if (fd >= 0) {
      close(fd);
      std::string reserved(buffer.data());
      RegisterTempFile(reserved);
      return reserved;
    }
  }
  return std::string();
}

// The directory part of a path as a directory to create files in ("" for the current one).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool CopyContent(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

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

std::string MakeTempName() {
  std::string name = ReserveUniqueName("", "bl");
  if (name.empty()) {
    Print("Created file failed!\n");
    EndRun(1);
  }
  return name;
}

std::string ResolveExistingName(const std::string& name) {
  if (name.empty()) return std::string();
  struct stat st;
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
  return matches == 1 ? found : std::string();
}

FilePtr OpenExisting(const std::string& name, const char* mode) {
  FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr && errno == ENOENT) {
    std::string actual = ResolveExistingName(name);
    if (!actual.empty() && actual != name) f = std::fopen(actual.c_str(), mode);
  }
  if (f != nullptr) {
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(f);
      errno = EISDIR;
      f = nullptr;
    }
  }
  return FilePtr(f);
}

int PrepareOverwrite(const std::string& name) {
  std::string actual = ResolveExistingName(name);
  if (actual.empty() || !IsRegularFile(actual)) return 0;
  struct stat st;
  if (stat(actual.c_str(), &st) != 0) return 2;
  if ((st.st_mode & S_IWUSR) != 0) return 1;
  return chmod(actual.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 1 : 2;
}

int AskOverwrite(const std::string& name) {
  if (PrepareOverwrite(name) == 0) return -1;
  for (;;) {
    DiscardWaitingKeys();
    Print("Overwrite %s (Yes/No/All)?", ToUpperAscii(name).c_str());
    int key = ReadKeyWithEcho();
    // The end of a non-terminal input answers No.
    if (key == kNoKey) return 0;
    if (key != 'n' && key != 'N') Print("\n");
    if (key == 'y' || key == 'Y') return -1;
    if (key == 'n' || key == 'N') return 0;
    if (key == 'a' || key == 'A') return 1;
  }
}

std::string DirectoryPrefix(const std::string& pattern) {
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

std::vector<uint8_t> LoadWholeFile(const std::string& name) {
  FilePtr f = OpenExisting(name, "rb");
  if (!f) {
    Print("Not open file %s", name.c_str());
    EndRun(0);
  }
  int64_t length = FileLength(f.get());
  std::vector<uint8_t> data;
  // The length is only a hint (the file may grow while it is read); every byte read lands in
  // the block, and running out of memory at any point is the same failure.
  try {
    data.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    uint8_t buffer[1 << 15];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
      data.insert(data.end(), buffer, buffer + n);
    }
  } catch (const std::bad_alloc&) {
    Print("Out of memory!\n");
    EndRun(1);
  }
  // A read that fails half way must not pass for the whole file.
  if (std::ferror(f.get())) {
    Print("Not open file %s", name.c_str());
    EndRun(0);
  }
  return data;
}

namespace {

// Writes the new content of a replacement into `out`; false (errno set) on failure.
using ContentWriter = bool (*)(int out, const void* context);

bool WriteBytes(int out, const void* context) {
  const auto* bytes = static_cast<const std::span<const uint8_t>*>(context);
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t w = write(out, bytes->data() + done, bytes->size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool CopyFromFile(int out, const void* context) {
  const auto* source = static_cast<const std::string*>(context);
  int in = open(source->c_str(), O_RDONLY);
  if (in < 0) return false;
  bool copied = CopyContent(in, out);
  int saved = errno;
  close(in);
  errno = saved;
  return copied;
}

std::optional<ReplaceFailure> ReplaceWith(const std::string& target, bool case_blind,
                                          ContentWriter write_content, const void* context) {
  std::string actual = case_blind ? ResolveExistingName(target) : target;
  if (actual.empty()) actual = target;
  // A link keeps pointing at the file it names; that file is the one replaced.
  char resolved[PATH_MAX];
  struct stat link_st;
  if (lstat(actual.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode) &&
      realpath(actual.c_str(), resolved) != nullptr) {
    actual = resolved;
  }

  mode_t mode;
  struct stat st;
  const bool exists = stat(actual.c_str(), &st) == 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const char* failure = nullptr;
  int saved_errno = 0;
  std::string fresh;
  if (exists && (mode & S_IWUSR) == 0) {
    // A file its owner made read-only is not replaced behind the owner's back, whoever runs
    // the program: the permission bits decide, not the caller's privileges.
    failure = "it is read-only";
    saved_errno = EACCES;
  } else if (exists && access(actual.c_str(), W_OK) != 0) {
    failure = "it is not writable";
    saved_errno = errno;
  } else if ((fresh = ReserveUniqueName(DirectoryOf(actual), ".bl")).empty()) {
    failure = "cannot create a file beside it";
    saved_errno = errno;
  } else {
    int out = open(fresh.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0 || !write_content(out, context)) {
      failure = "cannot write its new content";
    } else if (fchmod(out, mode) != 0 && errno != EPERM) {
      failure = "cannot set its permissions";
    } else if (fsync(out) != 0) {
      failure = "cannot flush its new content";
    }
    saved_errno = errno;
    if (out >= 0 && close(out) != 0 && failure == nullptr) {
      failure = "cannot write its new content";
      saved_errno = errno;
    }
    if (failure == nullptr && rename(fresh.c_str(), actual.c_str()) != 0) {
      failure = "cannot put the new content in its place";
      saved_errno = errno;
    }
  }
  if (failure != nullptr) {
    if (!fresh.empty()) RemoveTempFile(fresh);
    return ReplaceFailure{failure, saved_errno};
  }
  ForgetTempFile(fresh);
  // Make the rename itself durable.
  std::string directory = DirectoryOf(actual);
  int dir_fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReadFailure> ReadFileBytes(const std::string& name, std::vector<uint8_t>& bytes,
                                         uint64_t limit) {
  using Kind = ReadFailure::Kind;
  struct stat st;
  const bool known = stat(name.c_str(), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) return ReadFailure{Kind::kDirectory, EISDIR};
  FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) return ReadFailure{Kind::kOpen, errno};
  bytes.clear();
  // A regular file's bytes go into one buffer of its length, not copied on as it grows.
  if (known && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= limit &&
      static_cast<uint64_t>(st.st_size) <= bytes.max_size()) {
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  uint8_t block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
    if (bytes.size() + n > limit) return ReadFailure{Kind::kTooLarge, EFBIG};
    bytes.insert(bytes.end(), block, block + n);
  }
  if (std::ferror(f.get()) != 0) return ReadFailure{Kind::kRead, errno};
  return std::nullopt;
}

std::optional<ReplaceFailure> ReplaceFileWithBytes(const std::string& target,
                                                   std::span<const uint8_t> content) {
  return ReplaceWith(target, false, WriteBytes, &content);
}

bool ReplaceFile(const std::string& target, const std::string& source) {
  std::optional<ReplaceFailure> failure = ReplaceWith(target, true, CopyFromFile, &source);
  if (failure) {
    Print("Could not replace %s (%s: %s); it is unchanged.\n", target.c_str(), failure->what,
          std::strerror(failure->error));
    return false;
  }
  RemoveTempFile(source);
  return true;
}

}  // namespace bioslogo::app
