// SPDX-License-Identifier: GPL-3.0-or-later
// The one safe replacement of a user's file, for one file or for several: the new content
// is made complete beside the file before it takes the file's place. Nothing is printed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"
#include "files/file_util.h"

namespace bioslogo::files {

// A replacement's errors are about the file it writes (core::Subject::kOutput): kCannotWrite
// with what could not be done in the detail ("it is read-only") and the system's errno, or
// kFileChanged when the file being edited is no longer the one that was read.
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

  // `content` (or the writer's context) must live until Commit. `replace`: false is for a
  // target that was found free: anything that has its name by the time of the preparation
  // or of the commit (a file, a FIFO, a device, a link to any of them) is kept, neither
  // followed nor written to, and the step fails with EEXIST. The new file then takes the
  // name only while it is free (renameat2 with RENAME_NOREPLACE, or an exclusive link; on a
  // file system with neither, the name is looked at just before the rename).
  core::Status Prepare(const std::string& target, std::span<const uint8_t> content,
                       bool replace = true);
  core::Status Prepare(const std::string& target, ContentWriter writer, const void* context,
                       bool replace = true);
  // Puts the new content in place. With `unchanged`, the file it read is checked to be
  // still the same first; if it is not, nothing is written (`changed`).
  core::Status Commit(const InputFile* unchanged = nullptr);
  // The other names (hard links) of the replaced file, which keep its old content.
  uint64_t OtherNames() const { return other_names_; }

 private:
  core::Status WriteNewFile();
  core::Status WriteThrough();
  core::Status PutInPlace();
  bool PutInPlaceOnlyIfFree();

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

// Puts `content` in the place of `target` as PendingReplacement does, printing nothing:
// the modern faces say what went wrong in their own words. `target` is taken as written.
// `replace`: false keeps a file that appears under the name meanwhile (EEXIST).
core::Status ReplaceFileWithBytes(const std::string& target, std::span<const uint8_t> content,
                                  bool replace = true);

// Puts the complete content of `source` in the place of `target` as PendingReplacement
// does, with the case-blind fallback of the DOS names; `source` stays. With `unchanged`, the
// file that was read for the edit must still be the same (else `changed`). `replace`: false
// for a target that was found free, as in Prepare (no case-blind fallback then).
core::Status ReplaceFileWithFile(const std::string& target, const std::string& source,
                                 const InputFile* unchanged = nullptr, bool replace = true);

}  // namespace bioslogo::files
