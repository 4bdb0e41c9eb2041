// SPDX-License-Identifier: GPL-3.0-or-later
#include "bioslogo/logo_files.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "bioslogo/messages.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "core/result.h"
#include "engine/engine.h"
#include "engine/insertion_steps.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "picture/logo_data.h"
#include "terminal/console.h"

namespace bioslogo::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes `bytes` at the stream's position and closes the stream. False when a write, the
// flush or the close fails: a short logo file must never be taken for a good one.
bool WriteAndClose(files::FilePtr stream, const engine::Bytes& bytes) {
  bool ok = WriteAll(stream.get(), bytes);
  ok = std::fflush(stream.get()) == 0 && ok;
  return std::fclose(stream.release()) == 0 && ok;
}

// Writes `word` over the first two bytes of the file.
bool WriteFirstWord(files::FilePtr file, const engine::Bytes& word) {
  std::rewind(file.get());
  return WriteAndClose(std::move(file), word);
}

// The files of the conversion: the expanded copy of an RLE8 bitmap and the logo data file,
// each created before the step that fills it. A file that cannot be created or filled stops
// the conversion; the run then says which.
class BitmapFileSteps final : public engine::LogoDataSteps {
 public:
  bool BeforeExpansion() override { return Create(expanded); }
  bool Expanded(const engine::Bytes& copy) override {
    if (WriteAndClose(std::move(out), copy)) return true;
    Fail(expanded, false);
    return false;
  }
  bool BeforeConversion() override { return Create(logo_name); }

  // Closes a file left open by a step that the conversion did not reach the end of.
  void CloseOpen() { out.reset(); }

  // The stop of the run after a file that could not be named, created or filled.
  RunStop StopForFile() const {
    if (name_stop) return *name_stop;  // its message is printed
    if (failed_create) {
      PrintFileNotOpen(failed_name);
    } else {
      PrintCouldNotWrite(failed_name, failed_errno);
    }
    return RunStop{1};
  }

  std::string expanded;
  std::string logo_name;
  files::FilePtr out;
  bool failed = false;

 private:
  bool Create(std::string& name) {
    RunStep<std::string> reserved = NewTempName();
    if (!reserved) {
      failed = true;
      name_stop = reserved.stop();
      return false;
    }
    name = std::move(reserved).value();
    out.reset(std::fopen(name.c_str(), "w+b"));
    if (out) return true;
    Fail(name, true);
    return false;
  }
  void Fail(const std::string& name, bool create) {
    failed = true;
    failed_create = create;
    failed_name = name;
    failed_errno = errno;
  }

  std::optional<RunStop> name_stop;
  bool failed_create = false;
  std::string failed_name;
  int failed_errno = 0;
};

}  // namespace

RunStep<std::string> CheckBitmapFile(const std::string& bmp_name, const RunOptions& options,
                                     std::vector<uint8_t>* logo_data) {
  files::FilePtr in = files::OpenExisting(bmp_name, "rb");
  if (!in) {
    PrintNotOpen(bmp_name);
    ShowUsage(options.program_path, false);
    return RunStop{1};
  }
  PrintCheckingBitmap(bmp_name);

  BitmapFileSteps files;
  auto reject = [&](const core::Error& error) {
    in.reset();
    files.CloseOpen();
    if (PrintBitmapRefused(error, bmp_name)) ShowUsage(options.program_path, false);
    if (!files.expanded.empty()) files::RemoveTempFile(files.expanded);
    return RunStop{0};
  };

  engine::Bytes file;
  switch (ReadRestOfStream(in.get(), file)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kOutOfMemory:
      return reject(core::MakeError(core::ErrorCode::kOutOfMemory));
    case ReadOutcome::kFailed:
      PrintFileNotOpen(bmp_name);
      return RunStop{0};
  }
  in.reset();

  engine::InsertOptions insert;
  insert.placement = PlacementWord(options.placement_index);
  insert.gray = options.gray;
  insert.accept_unsigned = options.accept_unsigned;
  core::Result<engine::Bytes> logo = engine::MakeLogoData(file, insert, &files);
  file = engine::Bytes();
  if (files.failed) return files.StopForFile();
  if (logo) {
    if (!WriteAndClose(std::move(files.out), *logo)) {
      PrintCouldNotWrite(files.logo_name, errno);
      return RunStop{1};
    }
  }
  files.CloseOpen();
  if (!files.expanded.empty()) files::RemoveTempFile(files.expanded);
  files.expanded.clear();
  if (!logo) {
    if (!files.logo_name.empty()) files::RemoveTempFile(files.logo_name);
    return reject(logo.error());
  }
  if (logo_data != nullptr) *logo_data = std::move(*logo);
  return files.logo_name;
}

RunStep<uint16_t> StampLogoFile(const std::string& name, uint16_t placement) {
  files::FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    PrintFileNotOpenForUpdate(name);
    return RunStop{1};
  }
  engine::Bytes word(2, 0);
  size_t got = std::fread(word.data(), 1, word.size(), f.get());
  (void)got;  // a file shorter than a word reads as zero
  const uint16_t old_word = picture::StampPlacement(word, placement);
  if (!WriteFirstWord(std::move(f), word)) {
    PrintFileNotOpenForUpdate(name);
    return RunStop{1};
  }
  return old_word;
}

SignatureRestore RestoreSignatureFile(const std::string& name) {
  files::FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    PrintFileNotOpenForUpdate(name);
    return kSignatureNotRestored;
  }
  engine::Bytes word;
  picture::RestoreSignature(word);
  if (!WriteFirstWord(std::move(f), word)) {
    PrintFileNotOpenForUpdate(name);
    return kSignatureNotRestored;
  }
  return kSignatureRestored;
}

std::optional<std::vector<uint8_t>> LoadLogoData(const std::string& name) {
  files::FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) {
    PrintFileNotOpen(name);
    return std::nullopt;
  }
  engine::Bytes data;
  switch (ReadRestOfStream(f.get(), data)) {
    case ReadOutcome::kRead:
      return data;
    case ReadOutcome::kOutOfMemory:
      PrintOutOfMemory();
      return std::nullopt;
    case ReadOutcome::kFailed:
      break;
  }
  PrintFileNotOpen(name);
  return std::nullopt;
}

}  // namespace bioslogo::app
