// File operations shared by the faces: temporary names, directory prefixes, lengths,
// bounded whole-file reading, case-blind opening and the safe replacement of a user's file.
// They print nothing and never end the run: each face says what went wrong in its words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bioslogo::app {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Why no temporary file could be reserved: none could be made (`error` says why), or the
// registry could not keep the one made (`registry_full`; `name` is that file, removed again).
struct ReserveFailure {
  bool registry_full = false;
  std::string name;
  int error = 0;
};
// A fresh name in `directory` ("" for the current one, else ending in '/'): `stem` and a
// unique ending. The name is reserved by creating the file exclusively (mode 0600); it stays
// until its user opens (and truncates) it, so no other process can take the name in between.
// The file is registered with the temporary-file registry. 255 attempts at most.
std::variant<std::string, ReserveFailure> ReserveUniqueName(const std::string& directory,
                                                            const char* stem);

// The name of the existing file that `name` stands for: `name` itself when a file of that
// exact name exists, otherwise the one entry of its directory that equals it without regard
// to ASCII case (DOS names are case blind). Empty when there is none or more than one.
std::string ResolveExistingName(const std::string& name);

// fopen of an existing file, with the case-blind fallback of ResolveExistingName.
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

// Why a replacement failed: what could not be done, and the system's error number.
struct ReplaceFailure {
  const char* what;
  int error;
};
// Why a whole file could not be read: what happened, and the system's error number.
struct ReadFailure {
  enum class Kind { kDirectory, kOpen, kRead, kTooLarge } kind;
  int error;
};
// Reads the whole file `name` (taken as written) into `bytes`, at most `limit` bytes,
// printing nothing: the modern faces say what went wrong in their own words.
std::optional<ReadFailure> ReadFileBytes(const std::string& name, std::vector<uint8_t>& bytes,
                                         uint64_t limit = UINT64_MAX);

// Puts the complete content of `source` in the place of `target` without ever losing
// `target`: the content is copied into a new file in the target's own directory, flushed to
// disk and renamed over the target in one step; the target keeps its permission bits (a new
// target gets 0666 less the umask). A symbolic link keeps pointing at the replaced file.
// `target` is found case blind (ResolveExistingName). A target whose owner write bit is
// clear is read-only and is refused for every user, root included, as is one the caller may
// not write. On failure the target is untouched and no new file remains; `source` stays.
std::optional<ReplaceFailure> ReplaceFileWithFile(const std::string& target,
                                                  const std::string& source);

// Puts `content` in the place of `target` in the same safe way. `target` is taken as
// written, without the case-blind fallback of the DOS names.
std::optional<ReplaceFailure> ReplaceFileWithBytes(const std::string& target,
                                                   std::span<const uint8_t> content);

// ASCII case-blind comparison, as DOS names and option letters compare.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
std::string ToUpperAscii(const std::string& text);

}  // namespace bioslogo::app
