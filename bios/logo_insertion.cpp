#include "bios/logo_insertion.h"

#include <sys/types.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/console.h"
#include "app/file_util.h"
#include "app/options.h"
#include "app/run_end.h"
#include "app/temp_files.h"

namespace bioslogo {
namespace {

[[noreturn]] void WorkCopyFailure(const InsertionInput& input, const char* what, int error) {
  Print("Could not %s %s (%s); %s is unchanged.\n", what, input.work_name.c_str(),
        std::strerror(error), input.bios_name.c_str());
  RemoveTempFile(input.work_name);
  EndRun(1);
}

void NoSpace(const InsertionInput& input, char tag, uint64_t excess) {
  Print("%c%s has not enough space for adding LOGO (over %" PRIX64 "h bytes)\n", tag,
        input.bios_name.c_str(), excess);
  Print("Failed!\n");
  RemoveTempFile(input.work_name);
}

// Copies exactly `length` bytes of the member file into the working copy at logo_pos.
void WriteMember(const InsertionInput& input, FILE* member, uint64_t length) {
  FilePtr work(std::fopen(input.work_name.c_str(), "r+b"));
  if (!work) {
    Print("Not open file %s\n\n", input.work_name.c_str());
    ShowUsage(input.program_path, false);
    RemoveTempFile(input.work_name);
    EndRun(1);
  }
  if (std::fseek(member, 0, SEEK_SET) != 0) WorkCopyFailure(input, "read the member for", errno);
  if (fseeko(work.get(), static_cast<off_t>(input.logo_pos), SEEK_SET) != 0) {
    WorkCopyFailure(input, "write", errno);
  }
  uint8_t block[1 << 15];
  while (length > 0) {
    size_t want = length < sizeof block ? static_cast<size_t>(length) : sizeof block;
    size_t got = std::fread(block, 1, want, member);
    // The member file changed under us: its bytes are not the ones that were measured.
    if (got != want)
      WorkCopyFailure(input, "read the member for", std::ferror(member) ? errno : EIO);
    if (std::fwrite(block, 1, got, work.get()) != got) WorkCopyFailure(input, "write", errno);
    length -= got;
  }
  if (std::fclose(work.release()) != 0) WorkCopyFailure(input, "write", errno);
}

}  // namespace

InsertionOutcome InsertLogoMember(const InsertionInput& input) {
  FilePtr member = OpenExisting(input.member_name, "rb");
  int64_t measured = member ? FileLength(member.get()) : -1;
  if (measured < 0) {
    Print("Not open file %s\n\n", input.member_name.c_str());
    ShowUsage(input.program_path, false);
    RemoveTempFile(input.work_name);
    return InsertionOutcome::kMemberNotOpened;
  }
  uint64_t length = static_cast<uint64_t>(measured);

  if (length >= input.room) {
    member.reset();
    NoSpace(input, 's', length - input.room + kExcessMargin);
    return InsertionOutcome::kNoRoom;
  }
  if (!input.walk_resynced && length >= kLogoMemberLimit) {
    member.reset();
    NoSpace(input, '8', length - kLogoMemberLimit + kExcessMargin);
    return InsertionOutcome::kOverSizeLimit;
  }

  WriteMember(input, member.get(), length);
  member.reset();

  if (!ReplaceFile(input.bios_name, input.work_name)) {
    RemoveTempFile(input.work_name);
    EndRun(1);
  }
  Print("Successfully!\n");
  return InsertionOutcome::kInserted;
}

}  // namespace bioslogo
