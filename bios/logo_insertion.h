// Putting a new logo member into a BIOS image. The module walk (insertion mode) has made the
// working copy with any old logo wiped and measured the free room at logo_pos; the member
// writer has made the member file (one logo member and its 0x00 trailer). Insertion checks
// that the member fits, writes it into the working copy at logo_pos and puts the working
// copy in the image's place. The image is never changed until it holds its complete new
// content; on every failure it stays as it was and the working copy is removed.
#pragma once

#include <cstdint>
#include <string>

namespace bioslogo {

// Without resynchronisation a member file must be shorter than this.
constexpr uint64_t kLogoMemberLimit = 84736;  // 0x14B00
// Added to the excess in the two "not enough space" messages.
constexpr uint64_t kExcessMargin = 60;

struct InsertionInput {
  std::string bios_name;
  std::string work_name;  // the closed working copy the walk left
  std::string member_name;
  std::string program_path;  // for the usage text
  uint32_t logo_pos = 0;
  uint32_t room = 0;
  bool walk_resynced = false;
};

enum class InsertionOutcome {
  kInserted,         // "Successfully!\n": the image holds the new member
  kMemberNotOpened,  // the member file could not be opened; the run ends with exit code 0
  kNoRoom,           // the member is not shorter than the room; exit code 0
  kOverSizeLimit,    // the member is too long for an image without resynchronisation; exit 0
};

// Runs the insertion. The working copy is removed on every outcome but success. The run
// ends at once with exit code 1 (EndRun) when the working copy cannot be opened again or
// written, or when the image cannot be replaced; the image is then unchanged.
InsertionOutcome InsertLogoMember(const InsertionInput& input);

}  // namespace bioslogo
