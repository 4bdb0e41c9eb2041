// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/run_files.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "classic/run_end.h"
#include "terminal/console.h"

namespace bioslogo::classic {

RunStatus RegisterTempFile(const std::string& name) {
  if (files::KeepTempFile(name)) return {};
  // The registry has removed the file; the run ends before anything relies on it.
  terminal::Print("Too many temporary files, cannot keep %s!\n", name.c_str());
  return RunStop{1};
}

RunStep<std::string> NewTempName() {
  core::Result<std::string> reserved = files::ReserveUniqueName("", "bl");
  if (!reserved) {
    // Only this error carries a file name in its detail to print; every other failure gets the
    // general message.
    if (reserved.error().code == core::ErrorCode::kTooManyTempFiles) {
      terminal::Print("Too many temporary files, cannot keep %s!\n",
                      reserved.error().detail.c_str());
    } else {
      terminal::Print("Created file failed!\n");
    }
    return RunStop{1};
  }
  return std::move(reserved).value();
}

OverwriteAnswer AskOverwrite(const std::string& name) {
  if (files::PrepareOverwrite(name) == files::kNothingToOverwrite) return kOverwriteYes;
  for (;;) {
    // Done again on each round, so that a key typed before the question, or left after a wrong
    // one, does not answer it.
    terminal::DiscardWaitingKeys();
    terminal::Print("Overwrite %s (Yes/No/All)?", files::ToUpperAscii(name).c_str());
    int key = terminal::ReadKeyWithEcho();
    // The end of a non-terminal input answers No.
    if (key == terminal::kNoKey) return kOverwriteNo;
    // A wrong key also gets the line break, and the question is then asked again on a new line;
    // only n and N go without it.
    if (key != 'n' && key != 'N') terminal::Print("\n");
    if (key == 'y' || key == 'Y') return kOverwriteYes;
    if (key == 'n' || key == 'N') return kOverwriteNo;
    if (key == 'a' || key == 'A') return kOverwriteAll;
  }
}

bool WriteAll(FILE* stream, std::span<const uint8_t> bytes) {
  // An empty span may have a null data(), so it counts as written without a call to fwrite.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool WriteAndClose(files::FilePtr stream, std::span<const uint8_t> bytes) {
  bool ok = WriteAll(stream.get(), bytes);
  // The call stands before "&& ok" so that it runs even after a short write; buffered bytes may
  // fail only here.
  ok = std::fflush(stream.get()) == 0 && ok;
  // release() gives up ownership first, otherwise the FilePtr would close the stream a second
  // time. The close also runs whatever ok holds.
  return std::fclose(stream.release()) == 0 && ok;
}

bool ReadInto(FILE* stream, std::vector<uint8_t>& bytes, uint64_t limit) {
  uint8_t block[1 << 15];
  while (limit > 0) {
    // With a limit of 40000 the first round asks for 32768 bytes and the second for the remaining
    // 7232.
    size_t want = limit < sizeof block ? static_cast<size_t>(limit) : sizeof block;
    size_t got = std::fread(block, 1, want, stream);
    bytes.insert(bytes.end(), block, block + got);
    limit -= got;
    // A short count means end of file or an error. Reaching the end before the limit is a success,
    // and the bytes read before an error stay in the vector.
    if (got < want) return !std::ferror(stream);
  }
  return true;
}

ReadOutcome ReadRestOfStream(FILE* stream, std::vector<uint8_t>& data) {
  try {
    int64_t length = files::FileLength(stream);
    data.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    // The largest limit makes ReadInto go on until the end of the file, whatever length was
    // reserved.
    if (!ReadInto(stream, data, UINT64_MAX)) return ReadOutcome::kFailed;
  } catch (const std::bad_alloc&) {
    return ReadOutcome::kOutOfMemory;
  }
  return ReadOutcome::kRead;
}

RunStep<std::vector<uint8_t>> LoadWholeFile(const std::string& name) {
  files::FilePtr f = files::OpenExisting(name, "rb");
  if (!f) {
    terminal::Print("Not open file %s", name.c_str());
    return RunStop{0};
  }
  std::vector<uint8_t> data;
  switch (ReadRestOfStream(f.get(), data)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kOutOfMemory:
      terminal::Print("Out of memory!\n");
      return RunStop{1};
    case ReadOutcome::kFailed:
      terminal::Print("Not open file %s", name.c_str());
      return RunStop{0};
  }
  return data;
}

bool ReplaceFile(const std::string& target, const std::string& source,
                 const files::InputFile* unchanged) {
  const core::Status replaced = files::ReplaceFileWithFile(target, source, unchanged);
  if (!replaced && replaced.error().code == core::ErrorCode::kFileChanged) {
    terminal::Print("%s: the image changed while it was being edited; nothing was written\n",
                    target.c_str());
    return false;
  }
  if (!replaced) {
    terminal::Print("Could not replace %s (%s: %s); it is unchanged.\n", target.c_str(),
                    replaced.error().detail.c_str(), std::strerror(replaced.error().system_error));
    return false;
  }
  // Reached only once the target has been replaced; both failure returns above leave the source
  // file where it is.
  files::RemoveTempFile(source);
  return true;
}

}  // namespace bioslogo::classic
