#include "app/logo_files.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "app/console.h"
#include "app/file_util.h"
#include "app/messages.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "core/result.h"
#include "picture/bitmap_check.h"
#include "picture/logo_data.h"
#include "picture/rle8_expansion.h"

namespace bioslogo::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes `bytes` at the stream's position and closes the stream. False when a write, the
// flush or the close fails: a short logo file must never be taken for a good one.
bool WriteAndClose(FilePtr stream, const Bytes& bytes) {
  bool ok =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) == bytes.size();
  ok = std::fflush(stream.get()) == 0 && ok;
  return std::fclose(stream.release()) == 0 && ok;
}

enum class ReadOutcome { kRead, kFailed, kOutOfMemory };

// The rest of the stream.
ReadOutcome ReadAll(FILE* stream, Bytes& data) {
  try {
    int64_t length = FileLength(stream);
    data.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    uint8_t buffer[1 << 15];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
      data.insert(data.end(), buffer, buffer + n);
    }
  } catch (const std::bad_alloc&) {
    return ReadOutcome::kOutOfMemory;
  }
  return std::ferror(stream) ? ReadOutcome::kFailed : ReadOutcome::kRead;
}

// A temporary file of the picture steps is created for reading and writing ("Not open file
// %s" and exit code 1 when it cannot be), then filled ("Could not write %s: %s\n" and exit
// code 1 when that fails: the file was created but not filled).
FilePtr CreateOrEnd(const std::string& name) {
  FilePtr out(std::fopen(name.c_str(), "w+b"));
  if (!out) {
    PrintFileNotOpen(name);
    EndRun(1);
  }
  return out;
}

void FillOrEnd(FilePtr out, const std::string& name, const Bytes& bytes) {
  if (!WriteAndClose(std::move(out), bytes)) {
    PrintCouldNotWrite(name, errno);
    EndRun(1);
  }
}

// Writes `word` over the first two bytes of the file.
bool WriteFirstWord(FilePtr file, const Bytes& word) {
  std::rewind(file.get());
  return WriteAndClose(std::move(file), word);
}

}  // namespace

std::string CheckBitmapFile(const std::string& bmp_name, const RunOptions& options,
                            std::vector<uint8_t>* logo_data) {
  FilePtr in = OpenExisting(bmp_name, "rb");
  if (!in) {
    PrintBitmapNotOpen(bmp_name);
    ShowUsage(options.program_path, false);
    EndRun(1);
  }
  PrintCheckingBitmap(bmp_name);

  std::string expanded;
  auto reject = [&](const core::Error& error) {
    in.reset();
    if (PrintBitmapRefused(error, bmp_name)) ShowUsage(options.program_path, false);
    if (!expanded.empty()) RemoveTempFile(expanded);
    EndRun(0);
  };

  Bytes file;
  switch (ReadAll(in.get(), file)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kOutOfMemory:
      reject(core::MakeError(core::ErrorCode::kOutOfMemory));
      break;
    case ReadOutcome::kFailed:
      PrintFileNotOpen(bmp_name);
      EndRun(0);
  }
  in.reset();

  picture::CheckOptions check;
  check.accept_unsigned = options.n;
  core::Result<picture::BitmapHeaders> headers = picture::CheckBitmapHeaders(file, check);
  if (!headers) reject(headers.error());

  // The expanded copy of an RLE8 file is made before the size tests, and the conversion
  // takes the copy.
  Bytes source;
  if (headers->rle8) {
    expanded = MakeTempName();
    FilePtr out = CreateOrEnd(expanded);
    core::Result<Bytes> copy = picture::ExpandRle8(file);
    if (!copy) {
      out.reset();
      reject(copy.error());
    }
    FillOrEnd(std::move(out), expanded, *copy);
    source = std::move(*copy);
  }
  core::Status size = picture::CheckBitmapSize(file);
  if (!size) reject(size.error());
  if (!headers->rle8) source = std::move(file);
  file = Bytes();

  std::string logo_name = MakeTempName();
  FilePtr out = CreateOrEnd(logo_name);
  core::Result<Bytes> logo =
      picture::BuildLogoData(std::move(source), options.s, PlacementWord(options.placement_index));
  if (logo) {
    FillOrEnd(std::move(out), logo_name, *logo);
  } else {
    out.reset();
  }
  if (!expanded.empty()) RemoveTempFile(expanded);
  expanded.clear();
  if (!logo) {
    RemoveTempFile(logo_name);
    reject(logo.error());
  }
  if (logo_data != nullptr) *logo_data = std::move(*logo);
  return logo_name;
}

uint16_t StampLogoFile(const std::string& name, uint16_t placement) {
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    PrintFileNotOpenForUpdate(name);
    EndRun(1);
  }
  Bytes word(2, 0);
  size_t got = std::fread(word.data(), 1, word.size(), f.get());
  (void)got;  // a file shorter than a word reads as zero
  const uint16_t old_word = picture::StampPlacement(word, placement);
  if (!WriteFirstWord(std::move(f), word)) {
    PrintFileNotOpenForUpdate(name);
    EndRun(1);
  }
  return old_word;
}

int RestoreSignatureFile(const std::string& name) {
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) {
    PrintFileNotOpenForUpdate(name);
    return -1;
  }
  Bytes word;
  picture::RestoreSignature(word);
  if (!WriteFirstWord(std::move(f), word)) {
    PrintFileNotOpenForUpdate(name);
    return -1;
  }
  return 0;
}

std::optional<std::vector<uint8_t>> LoadLogoData(const std::string& name) {
  FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) {
    PrintFileNotOpen(name);
    return std::nullopt;
  }
  Bytes data;
  switch (ReadAll(f.get(), data)) {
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
