// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/logo_files.h"

#include <cstdio>

#include "classic/messages.h"
#include "classic/run_end.h"
#include "classic/run_files.h"
#include "engine/engine.h"
#include "files/file_util.h"
#include "picture/logo_data.h"

namespace bioslogo::classic {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes `word` over the first two bytes of the file.
bool WriteFirstWord(files::FilePtr file, const engine::Bytes& word) {
  std::rewind(file.get());
  return WriteAndClose(std::move(file), word);
}

}  // namespace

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

}  // namespace bioslogo::classic
