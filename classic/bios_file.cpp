// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/bios_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "classic/messages.h"
#include "classic/run_end.h"
#include "classic/run_files.h"
#include "core/format.h"
#include "files/temp_files.h"

namespace bioslogo::classic {
namespace {

RunStop ImageReadFailure(const std::string& bios_name, int error) {
  PrintImageReadFailure(bios_name, error);
  return RunStop{1};
}

}  // namespace

RunStep<std::vector<uint8_t>> ReadBiosImage(FILE* image, const std::string& bios_name) {
  const int64_t length = files::FileLength(image);
  if (length <= 0) return std::vector<uint8_t>();
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(length), core::kMaxImageLength);
  std::vector<uint8_t> bytes;
  // The length is only a hint: the file may change while it is read.
  bytes.reserve(static_cast<size_t>(limit));
  if (fseeko(image, 0, SEEK_SET) != 0) return ImageReadFailure(bios_name, errno);
  if (!ReadInto(image, bytes, limit)) return ImageReadFailure(bios_name, errno);
  return bytes;
}

RunStep<Extraction> ExtractLogoFile(files::FilePtr image, const std::string& bios_name) {
  RunStep<std::vector<uint8_t>> read = ReadBiosImage(image.get(), bios_name);
  if (!read) return read.stop();
  const std::vector<uint8_t> bytes = std::move(read).value();
  image.reset();
  const bios::WalkResult walk = bios::Walk(bytes, bios::WalkMode::kRead);
  PrintWalkFindings(walk, bios_name);
  if (!walk.Clean()) return Extraction{};

  Extraction extraction;
  RunStep<std::string> name = NewTempName();
  if (!name) return name.stop();
  extraction.name = std::move(name).value();
  const core::Result<bios::ExtractedLogo> logo = bios::ExtractLogo(bytes, walk);
  if (!logo) {
    if (logo.error().code == core::ErrorCode::kMemberTooLarge) {
      files::RemoveTempFile(extraction.name);
      PrintLogoTooLarge(bios_name);
      return Extraction{ExtractionOutcome::kTooLarge, std::string()};
    }
    return StopReading(CodecMessage(logo.error().code));
  }

  files::FilePtr output(std::fopen(extraction.name.c_str(), "wb"));
  if (!output) return StopReading(kUnableToWriteText);
  if (logo->unknown_method) PrintUnknownMethod(logo->method_byte);
  if (!WriteAll(output.get(), logo->data) || std::fclose(output.release()) != 0) {
    return StopReading(kUnableToWriteText);
  }
  extraction.outcome = ExtractionOutcome::kExtracted;
  return extraction;
}

}  // namespace bioslogo::classic
