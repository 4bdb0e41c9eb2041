// SPDX-License-Identifier: GPL-3.0-or-later
// File operations shared by the faces: temporary names, directory prefixes, lengths,
// case-blind opening and the bounded reading of whole files (the safe replacement of a
// user's file is in files/replacement.h). They print nothing and never end the run: each
// face says what went wrong in its own words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace bioslogo::files {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A fresh name in `directory` ("" for the current one, else ending in '/'): `stem` and a
// unique ending. The name is reserved by creating the file exclusively (mode 0600); it stays
// until its user opens (and truncates) it, so no other process can take the name in between.
// The file is registered with the temporary-file registry. 255 attempts at most. Errors:
// kCannotCreate (system_error: why the last attempt failed), or kTooManyTempFiles when the
// registry could not keep the file made (detail: that file, removed again).
core::Result<std::string> ReserveUniqueName(const std::string& directory, const char* stem);

// The name of the existing file that `name` stands for: `name` itself when a file of that
// exact name exists, otherwise the one entry of its directory that equals it without regard
// to ASCII case (DOS names are case blind). Empty when there is none or more than one.
std::string ResolveExistingName(const std::string& name);

// fopen of an existing file, with the case-blind fallback of ResolveExistingName. The file
// is opened without blocking first and must be a regular file: a directory fails with
// EISDIR, a device or a FIFO with EINVAL, and a FIFO without a writer never hangs the run.
FilePtr OpenExisting(const std::string& name, const char* mode);

// What PrepareOverwrite found; the values are those the overwrite question has always used.
enum OverwritePreparation : int {
  kNothingToOverwrite = 0,  // no such file (or a directory)
  kMadeWritable = 1,        // the file exists and was made writable for its owner
  kNotMadeWritable = 2,     // it exists but could not be made writable
};
OverwritePreparation PrepareOverwrite(const std::string& name);

// Everything up to and including the last '/', '\\' or ':'; empty when there is none.
std::string DirectoryPrefix(const std::string& pattern);
// What follows the last '/', '\\' or ':' (the whole name when there is none): the name
// without its directory part.
std::string BaseName(const std::string& name);

// The stream's length; its position is unchanged. -1 when the stream cannot seek.
int64_t FileLength(FILE* stream);

// An input read whole: opened without blocking (a FIFO without a writer does not hang the
// run), refused unless it is a regular file, refused before it is read when it is longer
// than the bound, and read no further than the bound. An input that is to be edited is
// also locked (flock, exclusive, not waiting) while this object lives, and it can tell
// whether the file at its name is still the one that was read. Its errors carry the
// system's errno and no subject (the caller knows what the file is to it): kCannotOpen,
// kIsDirectory (EISDIR), kNotRegularFile (EINVAL), kFileTooLarge (EFBIG; size: the file's
// length, or the bound it grew beyond), kFileInUse (the lock is another program's) and
// kCannotRead.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // `name` is taken as written. Nothing is printed.
  core::Status Read(const std::string& name, uint64_t limit, bool lock);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }
  // Whether the name still names the file that was read, with the same length, the same
  // modification time and the same bytes.
  bool StillTheSame() const;

 private:
  std::string name_;
  int fd_ = -1;
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_s = 0, mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  } identity_;
  std::vector<uint8_t> bytes_;
};

// The bounds of the inputs read whole: no BIOS image is larger, and no picture that is
// worth converting.
constexpr uint64_t kMaxImageFileBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxPictureFileBytes = uint64_t{256} << 20;

// Reads standard input whole into `bytes`, at most `limit` bytes: a picture piped in. A
// terminal is refused (kNotRegularFile, ENOTTY): nothing would come but what is typed.
core::Status ReadStandardInput(uint64_t limit, std::vector<uint8_t>& bytes);

// Whether anything (a file, a directory, a link, even one that points nowhere) has `name`.
bool NameExists(const std::string& name);

// Whether writing `output` would write `input`: both are the same file (the same device and
// inode, whatever names and links lead to it), or, where either does not exist yet, both
// are the same name in the same directory. With `input_is_standard_input`, `input` is the
// file given to standard input, when it is one.
bool SameFile(const std::string& output, const std::string& input,
              bool input_is_standard_input = false);

// The directory part of a path as a directory to create files in ("" for the current one,
// else ending in '/').
std::string DirectoryOf(const std::string& path);

// ASCII case-blind comparison, as DOS names and option letters compare.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
std::string ToUpperAscii(const std::string& text);

}  // namespace bioslogo::files
