// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "files/temp_files.h"

namespace bioslogo::files {
namespace {

// Replaces a file's content in two steps. Prepare resolves the target and, for a regular or new
// file, has WriteNewFile fill a temporary file beside it; Commit can first check that the edited
// input is unchanged, then renames that file over the target, or writes straight into a target
// that is not a regular file. The content comes from a function pointer with an opaque context:
// WriteBytes for memory, CopyFromFile for a source path. While fresh_ is not empty, an uncommitted
// file exists that the destructor must remove.
bool WriteAllTo(int out, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(out, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than it was offered: if 40000 of 65536 bytes go out, the next pass
    // offers the other 25536.
    done += static_cast<size_t>(w);
  }
  return true;
}

bool CopyContent(int from, int to) {
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAllTo(to, std::span(buffer).first(static_cast<size_t>(n)))) return false;
  }
}

// The context is the address of a span object, not of the bytes themselves.
bool WriteBytes(int out, const void* context) {
  return WriteAllTo(out, *static_cast<const std::span<const uint8_t>*>(context));
}

bool CopyFromFile(int out, const void* context) {
  const auto* source = static_cast<const std::string*>(context);
  int in = open(source->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool copied = CopyContent(in, out);
  // The caller reports errno, and close may overwrite the reason the copy failed.
  int saved = errno;
  close(in);
  errno = saved;
  return copied;
}

// The file a name stands for: a link is followed to the file it names.
std::string Resolved(const std::string& name) {
  char resolved[PATH_MAX];
  struct stat link_st;
  // rename would replace the link itself, so the path behind it is used instead. A link that
  // cannot be resolved keeps its own name.
  if (lstat(name.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode) &&
      realpath(name.c_str(), resolved) != nullptr) {
    return resolved;
  }
  return name;
}

// What could not be done to the file that is written, and the system's errno.
core::Error Failure(const char* what, int error = errno) {
  return core::About(core::Subject::kOutput,
                     core::SystemError(core::ErrorCode::kCannotWrite, error, what));
}

core::Status Outcome(const std::optional<core::Error>& failure) {
  return failure ? core::Status(*failure) : core::Status();
}

}  // namespace

PendingReplacement::~PendingReplacement() {
  if (!fresh_.empty()) RemoveTempFile(fresh_);
}

core::Status PendingReplacement::Prepare(const std::string& target,
                                         std::span<const uint8_t> content, bool replace) {
  bytes_ = content;
  return Prepare(target, WriteBytes, &bytes_, replace);
}

core::Status PendingReplacement::Prepare(const std::string& target, ContentWriter writer,
                                         const void* context, bool replace) {
  writer_ = writer;
  context_ = context;
  replace_ = replace;
  struct stat st;
  if (!replace) {
    // Whatever has the name now came after the caller found it free: a file, a FIFO, a
    // device or a link to anything. It is neither followed nor written to, and it stays.
    if (lstat(target.c_str(), &st) == 0) return Failure("it exists", EEXIST);
    target_ = target;
  } else {
    target_ = Resolved(target);
  }
  exists_ = replace && stat(target_.c_str(), &st) == 0;
  if (!exists_) {
    mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
    return WriteNewFile();
  }
  if (S_ISDIR(st.st_mode)) return Failure("it is a directory", EISDIR);
  through_ = !S_ISREG(st.st_mode);
  if (through_) return {};  // written at the commit, once everything is ready
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  other_names_ = st.st_nlink > 1 ? st.st_nlink - 1 : 0;
  // A file its owner made read-only is not replaced behind the owner's back, whoever runs
  // the program: the permission bits decide, not the caller's privileges.
  if ((mode_ & S_IWUSR) == 0) return Failure("it is read-only", EACCES);
  if (access(target_.c_str(), W_OK) != 0) return Failure("it is not writable");
  return WriteNewFile();
}

core::Status PendingReplacement::WriteNewFile() {
  core::Result<std::string> reserved = ReserveUniqueName(DirectoryOf(target_), ".bl");
  if (!reserved) return Failure("cannot create a file beside it", reserved.error().system_error);
  fresh_ = std::move(reserved).value();
  int out = open(fresh_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  std::optional<core::Error> failure;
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
  return Outcome(failure);
}

core::Status PendingReplacement::Commit(const InputFile* unchanged) {
  if (unchanged != nullptr && !unchanged->StillTheSame()) {
    return core::About(core::Subject::kOutput, core::MakeError(core::ErrorCode::kFileChanged));
  }
  return through_ ? WriteThrough() : PutInPlace();
}

core::Status PendingReplacement::WriteThrough() {
  // No waiting for a reader of a FIFO, no terminal taken over.
  int out = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) return Failure("cannot open it for writing");
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
  std::optional<core::Error> failure;
  if (!writer_(out, context_)) failure = Failure("cannot write its new content");
  if (close(out) != 0 && !failure) failure = Failure("cannot write its new content");
  return Outcome(failure);
}

core::Status PendingReplacement::PutInPlace() {
  if (fresh_.empty()) return Failure("cannot write its new content", EINVAL);
  if (replace_ ? rename(fresh_.c_str(), target_.c_str()) != 0 : !PutInPlaceOnlyIfFree()) {
    return Failure("cannot put the new content in its place");
  }
  if (replace_) ForgetTempFile(fresh_);
  fresh_.clear();
  // Make the rename itself durable.
  std::string directory = DirectoryOf(target_);
  int dir_fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return {};
}

// The new file takes the name only while nothing has it: a file that appeared under the
// name in the meantime (of any kind) makes it fail with EEXIST and stays as it is.
bool PendingReplacement::PutInPlaceOnlyIfFree() {
  if (renameat2(AT_FDCWD, fresh_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    ForgetTempFile(fresh_);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is made exclusively too, and the new file's
  // own name then goes.
  if (link(fresh_.c_str(), target_.c_str()) == 0) {
    RemoveTempFile(fresh_);
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return false;
  // Nor hard links: the name is looked at last, and taken if it is still free.
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  if (rename(fresh_.c_str(), target_.c_str()) != 0) return false;
  ForgetTempFile(fresh_);
  return true;
}

core::Status ReplaceFileWithBytes(const std::string& target, std::span<const uint8_t> content,
                                  bool replace) {
  PendingReplacement pending;
  core::Status prepared = pending.Prepare(target, content, replace);
  return !prepared ? prepared : pending.Commit();
}

core::Status ReplaceFileWithFile(const std::string& target, const std::string& source,
                                 const InputFile* unchanged, bool replace) {
  std::string actual = replace ? ResolveExistingName(target) : std::string();
  if (actual.empty()) actual = target;
  PendingReplacement pending;
  core::Status prepared = pending.Prepare(actual, CopyFromFile, &source, replace);
  return !prepared ? prepared : pending.Commit(unchanged);
}

}  // namespace bioslogo::files
