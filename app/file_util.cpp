/*
 * Finds, reads and replaces files on behalf of the runs, with names matched blind to ASCII case
 * where DOS habits call for it. Reading opens without blocking, checks the file type on the open
 * descriptor and then goes back to blocking reads. A replacement has two stages: Prepare writes
 * the new content to a temporary file beside the target, and Commit renames it into place; targets
 * such as devices are written directly at the commit. An InputFile kept from the read can be
 * handed to Commit, which then refuses if the file has changed since. Temporary names are shared
 * with a registry, so creating, renaming and removing them must keep it informed.
 */
#include "app/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Works on the ASCII letters alone, so the locale has no effect and bytes of a multibyte character
// pass unchanged.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True for anything that exists and is not a directory, so a device or a FIFO counts as well.
// Links are followed.
bool IsRegularFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Makes a new empty file in `directory` ("" for the current one, else ending in '/').
std::string ReserveUniqueName(const std::string& directory, const char* stem) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = (directory.empty() ? std::string("./") : directory) + stem + "XXXXXX";
    // mkstemp writes the chosen letters over the X's, so each attempt needs a fresh, writable,
    // terminated copy of the pattern.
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
  // "roms/a.bin" gives "roms/", and "a.bin" gives an empty string. The slash is kept so that a
  // file name can be appended directly.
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
    // write may take fewer bytes than it was offered, so the loop goes on from `done` until the
    // block is out.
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

// The file opened without blocking and checked to be a regular file, then as a stream.
FilePtr OpenRegular(const std::string& name, const char* mode) {
  const int flags = (std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FilePtr();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    // close may overwrite errno, and OpenExisting decides on its fallback by that value.
    errno = error;
    return FilePtr();
  }
  // Non-blocking mode was needed just for the open; the stream reads in the ordinary way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) close(fd);
  return FilePtr(f);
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

// An exact match wins without a search, even if other entries differ from it by case alone.
// Otherwise the directory is scanned and exactly one match is required: for "LOGO.BMP", the
// entries "logo.bmp" and "Logo.bmp" make two matches and the result is empty. Only the last part
// of the path is matched blind to case; its directory must be spelled exactly.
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
  FilePtr f = OpenRegular(name, mode);
  // A missing file is the one error that starts the search; a refused permission or a wrong file
  // type is reported as it is. The search can return the same name again, for instance for a link
  // that points nowhere, and a second try would be pointless.
  if (!f && errno == ENOENT) {
    std::string actual = ResolveExistingName(name);
    if (!actual.empty() && actual != name) f = OpenRegular(actual, mode);
  }
  return f;
}

int PrepareOverwrite(const std::string& name) {
  std::string actual = ResolveExistingName(name);
  if (actual.empty() || !IsRegularFile(actual)) return 0;
  struct stat st;
  if (stat(actual.c_str(), &st) != 0) return 2;
  if ((st.st_mode & S_IWUSR) != 0) return 1;
  // Adds the owner's write bit and keeps the other bits, so 0444 becomes 0644.
  return chmod(actual.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 1 : 2;
}

int AskOverwrite(const std::string& name) {
  // A result of 2, a file that could not be made writable, still leads to the question.
  if (PrepareOverwrite(name) == 0) return -1;
  for (;;) {
    // Keys typed before the question appeared must not answer it. Any key without a meaning here
    // asks again.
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
  // Backslashes and colons count as separators too, unlike in DirectoryOf, so "A:LOGO.BMP" gives
  // "A:".
  size_t at = pattern.find_last_of("/\\:");
  return at == std::string::npos ? std::string() : pattern.substr(0, at + 1);
}

std::string BaseName(const std::string& name) {
  return name.substr(DirectoryPrefix(name).size());
}

// Measures by seeking to the end and then going back to the saved position. A failed final ftell
// also gives -1, so callers can test for a negative value alone.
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

// ---- inputs read whole ----

namespace {

using Kind = ReadFailure::Kind;

// Reads at most `limit` bytes of `fd` from its start into `bytes`; more is kTooLarge.
std::optional<ReadFailure> ReadBounded(int fd, uint64_t limit, std::vector<uint8_t>& bytes) {
  uint8_t block[1 << 16];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFailure{Kind::kRead, errno};
    if (n == 0) return std::nullopt;
    if (static_cast<uint64_t>(n) > limit - bytes.size()) {
      return ReadFailure{Kind::kTooLarge, EFBIG, bytes.size() + static_cast<uint64_t>(n)};
    }
    bytes.insert(bytes.end(), block, block + n);
  }
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
}

// A failure leaves the descriptor, and any lock on it, to the destructor.
std::optional<ReadFailure> InputFile::Read(const std::string& name, uint64_t limit, bool lock) {
  name_ = name;
  bytes_.clear();
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return ReadFailure{Kind::kOpen, errno};
  struct stat st;
  if (fstat(fd_, &st) != 0) return ReadFailure{Kind::kRead, errno};
  if (S_ISDIR(st.st_mode)) return ReadFailure{Kind::kDirectory, EISDIR};
  if (!S_ISREG(st.st_mode)) return ReadFailure{Kind::kNotRegular, EINVAL};
  if (static_cast<uint64_t>(st.st_size) > limit) {
    return ReadFailure{Kind::kTooLarge, EFBIG, static_cast<uint64_t>(st.st_size)};
  }
  // Locked before the first byte is read, so another program that takes the same lock cannot write
  // in between. flock is advisory and does not stop programs that ignore it.
  if (lock && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    return ReadFailure{errno == EWOULDBLOCK ? Kind::kInUse : Kind::kRead, errno};
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // The length is only a hint: the file may change while it is read.
  bytes_.reserve(static_cast<size_t>(st.st_size));
  if (std::optional<ReadFailure> failure = ReadBounded(fd_, limit, bytes_)) return failure;
  // The identity is taken after the read, so it describes the file as it stood when the bytes were
  // complete.
  if (fstat(fd_, &st) != 0) return ReadFailure{Kind::kRead, errno};
  identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
               static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return std::nullopt;
}

// Needs the bytes from Read still in place; after TakeBytes there is nothing left to compare with.
bool InputFile::StillTheSame() const {
  struct stat st;
  // Looks up the name and not the descriptor, so a different file moved over the name shows up as
  // another inode.
  if (fd_ < 0 || stat(name_.c_str(), &st) != 0) return false;
  const Identity now{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  if (now.device != identity_.device || now.inode != identity_.inode ||
      now.size != identity_.size || now.mtime_s != identity_.mtime_s ||
      now.mtime_ns != identity_.mtime_ns || now.size != bytes_.size()) {
    return false;
  }
  // The same bytes: a write within the same tick of the clock leaves the time as it was.
  std::vector<uint8_t> again;
  // The descriptor is at the end after Read and has to be rewound. The bound is the old length, so
  // a file that has grown fails here instead of being read further.
  if (lseek(fd_, 0, SEEK_SET) != 0 || ReadBounded(fd_, bytes_.size(), again)) return false;
  return again == bytes_;
}

std::optional<ReadFailure> ReadFileBytes(const std::string& name, std::vector<uint8_t>& bytes,
                                         uint64_t limit) {
  InputFile input;
  std::optional<ReadFailure> failure = input.Read(name, limit, false);
  // On failure the caller's vector keeps what it held.
  if (!failure) bytes = input.TakeBytes();
  return failure;
}

bool NameExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

// ---- replacements ----

namespace {

bool WriteAllTo(int out, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(out, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// `context` points to a span, which Prepare stores in the object so that it is still there for a
// write at the commit.
bool WriteBytes(int out, const void* context) {
  return WriteAllTo(out, *static_cast<const std::span<const uint8_t>*>(context));
}

// `context` points to the source's path. The source is opened when the writer runs, so it must
// exist until then, and for a device that is at the commit.
bool CopyFromFile(int out, const void* context) {
  const auto* source = static_cast<const std::string*>(context);
  int in = open(source->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool copied = CopyContent(in, out);
  // The caller reports errno as the reason, so closing the source must not replace it.
  int saved = errno;
  close(in);
  errno = saved;
  return copied;
}

// The file a name stands for: a link is followed to the file it names.
std::string Resolved(const std::string& name) {
  char resolved[PATH_MAX];
  struct stat link_st;
  if (lstat(name.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode) &&
      realpath(name.c_str(), resolved) != nullptr) {
    return resolved;
  }
  return name;
}

ReplaceFailure Failure(const char* what) {
  return ReplaceFailure{what, errno};
}

}  // namespace

PendingReplacement::~PendingReplacement() {
  // `fresh_` is cleared once the file is in place or already removed, so a name left here belongs
  // to a replacement that was not completed.
  if (!fresh_.empty()) RemoveTempFile(fresh_);
}

std::optional<ReplaceFailure> PendingReplacement::Prepare(const std::string& target,
                                                          std::span<const uint8_t> content,
                                                          bool replace) {
  bytes_ = content;
  return Prepare(target, WriteBytes, &bytes_, replace);
}

std::optional<ReplaceFailure> PendingReplacement::Prepare(const std::string& target,
                                                          ContentWriter writer, const void* context,
                                                          bool replace) {
  target_ = Resolved(target);
  writer_ = writer;
  context_ = context;
  replace_ = replace;
  struct stat st;
  exists_ = stat(target_.c_str(), &st) == 0;
  if (!exists_) {
    // The umask can be read only by setting it, so it is put back at once. A umask of 022 gives
    // mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
    return WriteNewFile();
  }
  if (S_ISDIR(st.st_mode)) return ReplaceFailure{"it is a directory", EISDIR};
  through_ = !S_ISREG(st.st_mode);
  if (through_) return std::nullopt;  // written at the commit, once everything is ready
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  // The link count includes the target's own name, so a count of 3 means 2 other names.
  other_names_ = st.st_nlink > 1 ? st.st_nlink - 1 : 0;
  // A file its owner made read-only is not replaced behind the owner's back, whoever runs
  // the program: the permission bits decide, not the caller's privileges.
  if ((mode_ & S_IWUSR) == 0) return ReplaceFailure{"it is read-only", EACCES};
  if (access(target_.c_str(), W_OK) != 0) return Failure("it is not writable");
  return WriteNewFile();
}

// The temporary file stays at mode 0600 while the content goes in, and the final bits are set
// afterwards, since writing can clear setuid and setgid bits. The flush comes before the rename,
// so the target's name cannot come to stand for content that is not yet on disk.
std::optional<ReplaceFailure> PendingReplacement::WriteNewFile() {
  fresh_ = ReserveUniqueName(DirectoryOf(target_), ".bl");
  if (fresh_.empty()) return Failure("cannot create a file beside it");
  int out = open(fresh_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  std::optional<ReplaceFailure> failure;
  mode_t mode = mode_;
  // The owner and group first (a change of owner clears the setuid and setgid bits), then
  // the permission bits; bits that would go to another owner are dropped.
  if (exists_ && out >= 0 && fchown(out, uid_, gid_) != 0)
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (out < 0 || !writer_(out, context_)) {
    failure = Failure("cannot write its new content");
  } else if (fchmod(out, mode) != 0 && errno != EPERM) {
    failure = Failure("cannot set its permissions");
  } else if (fsync(out) != 0 && errno != EINVAL) {
    failure = Failure("cannot flush its new content");
  }
  if (out >= 0 && close(out) != 0 && !failure) failure = Failure("cannot write its new content");
  if (failure) {
    RemoveTempFile(fresh_);
    fresh_.clear();
  }
  return failure;
}

std::optional<ReplaceFailure> PendingReplacement::Commit(const InputFile* unchanged) {
  if (unchanged != nullptr && !unchanged->StillTheSame()) {
    return ReplaceFailure{"it changed while it was being edited", 0, true};
  }
  return through_ ? WriteThrough() : PutInPlace();
}

std::optional<ReplaceFailure> PendingReplacement::WriteThrough() {
  // No waiting for a reader of a FIFO, no terminal taken over.
  int out = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) return Failure("cannot open it for writing");
  // Blocking is restored because the writers treat EAGAIN as a failure, and a full pipe would
  // otherwise cut the content short.
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
  std::optional<ReplaceFailure> failure;
  if (!writer_(out, context_)) failure = Failure("cannot write its new content");
  if (close(out) != 0 && !failure) failure = Failure("cannot write its new content");
  return failure;
}

std::optional<ReplaceFailure> PendingReplacement::PutInPlace() {
  // An empty name means that no prepared file is waiting: Prepare failed or was not called, or the
  // content is already in place.
  if (fresh_.empty()) return ReplaceFailure{"cannot write its new content", EINVAL};
  int renamed =
      replace_ ? rename(fresh_.c_str(), target_.c_str())
               : renameat2(AT_FDCWD, fresh_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && !replace_ && errno == EINVAL) {
    renamed = rename(fresh_.c_str(), target_.c_str());  // a file system without the flag
  }
  if (renamed != 0) return Failure("cannot put the new content in its place");
  // The temporary name no longer exists after the rename, so it is dropped from the registry
  // without removing anything.
  ForgetTempFile(fresh_);
  fresh_.clear();
  // Make the rename itself durable.
  std::string directory = DirectoryOf(target_);
  int dir_fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    // The result is ignored, because the new content is already in place and the replacement has
    // succeeded.
    fsync(dir_fd);
    close(dir_fd);
  }
  return std::nullopt;
}

std::optional<ReplaceFailure> ReplaceFileWithBytes(const std::string& target,
                                                   std::span<const uint8_t> content, bool replace) {
  PendingReplacement pending;
  std::optional<ReplaceFailure> failure = pending.Prepare(target, content, replace);
  return failure ? failure : pending.Commit();
}

bool ReplaceFile(const std::string& target, const std::string& source, const InputFile* unchanged) {
  std::string actual = ResolveExistingName(target);
  // With no match, or several, the name is used as it was written.
  if (actual.empty()) actual = target;
  PendingReplacement pending;
  std::optional<ReplaceFailure> failure = pending.Prepare(actual, CopyFromFile, &source);
  if (!failure) failure = pending.Commit(unchanged);
  // Tested first, because this failure carries error number 0 and has no system message to print.
  if (failure && failure->changed) {
    Print("%s: the image changed while it was being edited; nothing was written\n", target.c_str());
    return false;
  }
  if (failure) {
    Print("Could not replace %s (%s: %s); it is unchanged.\n", target.c_str(), failure->what,
          std::strerror(failure->error));
    return false;
  }
  // Removed after success alone; on failure the source is left for the caller to deal with.
  RemoveTempFile(source);
  return true;
}

}  // namespace bioslogo::app
