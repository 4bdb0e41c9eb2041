// File operations shared by the runs: temporary names, the overwrite question, directory
// prefixes, lengths, whole-file loading, case-blind opening and the safe replacement of a
// user's file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bioslogo::app {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A fresh name in the current directory ("./" and a unique name). The name is reserved by
// creating the file exclusively (mode 0600); it stays until its user opens (and truncates)
// it, so no other process can take the name in between. The file is registered with the
// temporary-file registry. After 255 failed attempts: "Created file failed!\n", exit 1.
std::string MakeTempName();

// The name of the existing file that `name` stands for: `name` itself when a file of that
// exact name exists, otherwise the one entry of its directory that equals it without regard
// to ASCII case (DOS names are case blind). Empty when there is none or more than one.
std::string ResolveExistingName(const std::string& name);

// fopen of an existing file, with the case-blind fallback of ResolveExistingName. The file
// is opened without blocking first and must be a regular file: a directory fails with
// EISDIR, a device or a FIFO with EINVAL, and a FIFO without a writer never hangs the run.
FilePtr OpenExisting(const std::string& name, const char* mode);

// 0: no such file (or a directory); 1: the file exists and was made writable for its
// owner; 2: it exists but could not be made writable.
int PrepareOverwrite(const std::string& name);

// -1 when the file does not exist (no question) or for Yes, 1 for All, 0 for No.
int AskOverwrite(const std::string& name);

// Everything up to and including the last '/', '\\' or ':'; empty when there is none.
std::string DirectoryPrefix(const std::string& pattern);
// What follows the last '/', '\\' or ':' (the whole name when there is none): the name
// without its directory part.
std::string BaseName(const std::string& name);

// The stream's length; its position is unchanged. -1 when the stream cannot seek.
int64_t FileLength(FILE* stream);

// The whole file. "Not open file %s" and exit 0 when it cannot be opened; "Out of memory!\n"
// and exit 1 when it does not fit in memory.
std::vector<uint8_t> LoadWholeFile(const std::string& name);

// Why a replacement failed: what could not be done, and the system's error number; or,
// with `changed`, that the file being edited is no longer the one that was read.
struct ReplaceFailure {
  const char* what;
  int error;
  bool changed = false;
};
// Why a whole file could not be read: what happened, and the system's error number.
struct ReadFailure {
  enum class Kind { kDirectory, kOpen, kRead, kTooLarge, kNotRegular, kInUse } kind;
  int error;
  uint64_t size = 0;  // kTooLarge: the file's length (or the bound it grew beyond)
};

// An input read whole: opened without blocking (a FIFO without a writer does not hang the
// run), refused unless it is a regular file, refused before it is read when it is longer
// than the bound, and read no further than the bound. An input that is to be edited is
// also locked (flock, exclusive, not waiting) while this object lives, and it can tell
// whether the file at its name is still the one that was read.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // `name` is taken as written. Nothing is printed.
  std::optional<ReadFailure> Read(const std::string& name, uint64_t limit, bool lock);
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
  } identity_;
  std::vector<uint8_t> bytes_;
};

// The bounds of the inputs read whole: no BIOS image is larger, and no picture that is
// worth converting.
constexpr uint64_t kMaxImageFileBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxPictureFileBytes = uint64_t{256} << 20;

// Reads the whole file `name` (taken as written) into `bytes`, at most `limit` bytes, as
// InputFile does without a lock, printing nothing: the modern faces say what went wrong in
// their own words.
std::optional<ReadFailure> ReadFileBytes(const std::string& name, std::vector<uint8_t>& bytes,
                                         uint64_t limit = UINT64_MAX);

// Whether anything (a file, a directory, a link, even one that points nowhere) has `name`.
bool NameExists(const std::string& name);

// The new content of a file, made complete before it takes the file's place, so that the
// file is never lost: the content goes into a new file in the target's own directory, is
// flushed to disk and renamed over the target in one step. The new file keeps the target's
// permission bits, owner and group (where the owner cannot be kept, the setuid and setgid
// bits are dropped); a new target gets 0666 less the umask. A symbolic link keeps pointing
// at the replaced file. A target that exists and is not a regular file (a device, a FIFO)
// is written through instead, as cp writes it, never replaced. A target whose owner write
// bit is clear is read-only and is refused for every user, root included, as is one the
// caller may not write. A new file that is never committed is removed; on any failure the
// target is untouched. Nothing is printed.
class PendingReplacement {
 public:
  // Writes the new content into the file's fd; false (errno set) on failure.
  using ContentWriter = bool (*)(int out, const void* context);

  PendingReplacement() = default;
  ~PendingReplacement();
  PendingReplacement(const PendingReplacement&) = delete;
  PendingReplacement& operator=(const PendingReplacement&) = delete;

  // `content` (or the writer's context) must live until Commit. `replace`: false keeps a
  // file that appears under the target's name in the meantime (the commit then fails with
  // EEXIST).
  std::optional<ReplaceFailure> Prepare(const std::string& target, std::span<const uint8_t> content,
                                        bool replace = true);
  std::optional<ReplaceFailure> Prepare(const std::string& target, ContentWriter writer,
                                        const void* context, bool replace = true);
  // Puts the new content in place. With `unchanged`, the file it read is checked to be
  // still the same first; if it is not, nothing is written (`changed`).
  std::optional<ReplaceFailure> Commit(const InputFile* unchanged = nullptr);
  // The other names (hard links) of the replaced file, which keep its old content.
  uint64_t OtherNames() const { return other_names_; }

 private:
  std::optional<ReplaceFailure> WriteNewFile();
  std::optional<ReplaceFailure> WriteThrough();
  std::optional<ReplaceFailure> PutInPlace();

  std::string target_;  // the file replaced (a link resolved)
  std::string fresh_;   // the new file beside it, a registered temporary file
  ContentWriter writer_ = nullptr;
  const void* context_ = nullptr;
  std::span<const uint8_t> bytes_;
  bool through_ = false;
  bool exists_ = false;
  bool replace_ = true;
  uint64_t other_names_ = 0;
  uint32_t mode_ = 0;
  uint32_t uid_ = 0, gid_ = 0;
};

// Puts the complete content of `source` in the place of `target` as PendingReplacement
// does, with the case-blind fallback of the DOS names; `source` is removed afterwards. With
// `unchanged`, the file that was read for the edit must still be the same. On failure the
// target is untouched, no new file remains, "Could not replace %s (%s: %s); it is
// unchanged.\n" names the target and the reason (for a file that changed: "%s: the image
// changed while it was being edited; nothing was written\n"), and false is returned.
bool ReplaceFile(const std::string& target, const std::string& source,
                 const InputFile* unchanged = nullptr);

// Puts `content` in the place of `target` as PendingReplacement does, printing nothing:
// the modern faces say what went wrong in their own words. `target` is taken as written.
// `replace`: false keeps a file that appears under the name meanwhile (EEXIST).
std::optional<ReplaceFailure> ReplaceFileWithBytes(const std::string& target,
                                                   std::span<const uint8_t> content,
                                                   bool replace = true);

// ASCII case-blind comparison, as DOS names and option letters compare.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
std::string ToUpperAscii(const std::string& text);

}  // namespace bioslogo::app
