// SPDX-License-Identifier: GPL-3.0-or-later
// The file services as bioslogo's runs use them: each failure is told in bioslogo's words
// and, where the run cannot go on, gives the run's stop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "classic/run_end.h"
#include "files/file_util.h"
#include "files/replacement.h"
#include "files/temp_files.h"

namespace bioslogo::classic {

// Registers an existing temporary file. When the registry cannot hold the name, the file is
// removed, "Too many temporary files, cannot keep %s!\n" is printed and the run stops with
// exit code 1.
RunStatus RegisterTempFile(const std::string& name);

// A fresh name in the current directory ("./" and a unique name), reserved and registered
// (ReserveUniqueName). After 255 failed attempts: "Created file failed!\n", exit 1.
RunStep<std::string> NewTempName();

// The answer to the overwrite question; the values are those it has always had.
enum OverwriteAnswer : int {
  kOverwriteYes = -1,  // Yes, or no question because the file does not exist
  kOverwriteNo = 0,
  kOverwriteAll = 1,
};
OverwriteAnswer AskOverwrite(const std::string& name);

// Writes all of `bytes` at the stream's position; false on a short write.
bool WriteAll(FILE* stream, std::span<const uint8_t> bytes);
// Writes `bytes` at the stream's position and closes the stream. False when a write, the
// flush or the close fails: a short file must never be taken for a good one.
bool WriteAndClose(files::FilePtr stream, std::span<const uint8_t> bytes);

// Appends up to `limit` bytes of the stream to `bytes`; false on a read error.
bool ReadInto(FILE* stream, std::vector<uint8_t>& bytes, uint64_t limit);

// How reading the rest of a stream ended.
enum class ReadOutcome { kRead, kFailed, kOutOfMemory };

// Appends the rest of `stream` to `data`. The stream's length is only a hint (the file may
// grow while it is read); every byte read lands in `data`, and running out of memory at any
// point is the same outcome. A read that fails half way is kFailed, never a whole file.
ReadOutcome ReadRestOfStream(FILE* stream, std::vector<uint8_t>& data);

// The whole file. "Not open file %s" and exit 0 when it cannot be opened; "Out of memory!\n"
// and exit 1 when it does not fit in memory.
RunStep<std::vector<uint8_t>> LoadWholeFile(const std::string& name);

// Puts the complete content of `source` in the place of `target` as ReplaceFileWithFile
// does; `source` is removed afterwards. With `unchanged`, the file that was read for the
// edit must still be the same. On failure the target is untouched, no new file remains,
// "Could not replace %s (%s: %s); it is unchanged.\n" names the target and the reason (for a
// file that changed: "%s: the image changed while it was being edited; nothing was
// written\n"), and false is returned.
bool ReplaceFile(const std::string& target, const std::string& source,
                 const files::InputFile* unchanged = nullptr);

}  // namespace bioslogo::classic
