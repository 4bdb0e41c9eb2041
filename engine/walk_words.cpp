// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/walk_words.h"

namespace bioslogo::engine {
namespace {

// The words of each walk finding, around the image's name where it has it.
struct FindingWords {
  core::ErrorCode code;
  const char* before;
  bool names_file;
  const char* after;
};
constexpr FindingWords kFindingWords[] = {
    {core::ErrorCode::kChainChecksum, "Checksum error,file ", true, " error!\n"},
    {core::ErrorCode::kHeaderSizeZero, "Headersize=0,file ", true, " error!\n"},
    {core::ErrorCode::kBadAttribute, "position 19 not be 20h, file ", true, " error!\n"},
    {core::ErrorCode::kBadLevel, "position 20 not be 1, file ", true, " error!\n"},
    {core::ErrorCode::kNoLogo, "The ", true, " bios has no added logo!\n"},
    // No line end follows it.
    {core::ErrorCode::kLogoNotLast, "Bios Error:The placement of Logo is not at the last!", false,
     ""},
};

}  // namespace

std::string WalkFindingText(const core::Error& finding, const std::string& image_name) {
  std::string text;
  for (const FindingWords& words : kFindingWords) {
    if (words.code != finding.code) continue;
    text += std::string(words.before) + (words.names_file ? image_name : "") + words.after;
  }
  return text;
}

}  // namespace bioslogo::engine
