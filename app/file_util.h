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

// fopen of an existing file, with the case-blind fallback of ResolveExistingName.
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

// Puts the complete content of `source` in the place of `target` without ever losing
// `target`: the content is copied into a new file in the target's own directory, flushed to
// disk and renamed over the target in one step; the target keeps its permission bits (a new
// target gets 0666 less the umask). A symbolic link keeps pointing at the replaced file.
// `source` is removed afterwards. A target whose owner write bit is clear is read-only and
// is refused for every user, root included, as is one the caller may not write. On failure
// the target is untouched, no new file remains, "Could not replace %s (%s: %s); it is
// unchanged.\n" names the target and the reason, and false is returned.
bool ReplaceFile(const std::string& target, const std::string& source);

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

// Puts `content` in the place of `target` in the same safe way as ReplaceFile, printing
// nothing: the modern faces say what went wrong in their own words. `target` is taken as
// written, without the case-blind fallback of the DOS names.
std::optional<ReplaceFailure> ReplaceFileWithBytes(const std::string& target,
                                                   std::span<const uint8_t> content);

// ASCII case-blind comparison, as DOS names and option letters compare.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
std::string ToUpperAscii(const std::string& text);

}  // namespace bioslogo::app
