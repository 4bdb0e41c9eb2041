// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion run and the clear run: both open the BIOS file for a change, which makes a
// working copy with any old logo member wiped; insertion then puts a new logo member into
// the copy, clear puts the copy in the BIOS file's place as it is.
#include <optional>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "bioslogo/bios_file.h"
#include "bioslogo/driver.h"
#include "bioslogo/logo_files.h"
#include "bioslogo/member_files.h"
#include "bioslogo/messages.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "picture/logo_data.h"
#include "terminal/console.h"

namespace bioslogo::app {
namespace {

struct OpenedForChange {
  app::ChangeNames names;
  bios::WorkingCopy copy;
};

RunStop BiosNotOpened(const RunOptions& options, const std::string& logo_name) {
  PrintNotOpen(options.bios_name);
  ShowUsage(options.program_path, false);
  files::RemoveTempFile(logo_name);
  return RunStop{1};
}

// Opens the BIOS file for a change: the file is read whole and locked against another
// program's edit (`held` keeps the lock and what was read); the walk in insertion mode
// makes the working copy. A file that cannot be opened, is no regular file or is in use by
// another program takes the "Not open file" path. The logo data file, when the run has one,
// is removed on every end here.
RunStep<OpenedForChange> OpenBiosForChange(const RunOptions& options, const std::string& logo_name,
                                           files::InputFile& held) {
  std::string actual = files::ResolveExistingName(options.bios_name);
  if (actual.empty()) actual = options.bios_name;
  if (std::optional<files::ReadFailure> failure = held.Read(actual, UINT64_MAX, true)) {
    if (failure->kind != files::ReadFailure::Kind::kRead) return BiosNotOpened(options, logo_name);
    files::RemoveTempFile(logo_name);
    PrintImageReadFailure(options.bios_name, failure->error);
    return RunStop{1};
  }
  RunStep<std::string> work_name = NewTempName();
  if (!work_name) return work_name.stop();
  OpenedForChange opened;
  opened.names = {options.bios_name, std::move(work_name).value(), options.program_path};
  RunStep<std::optional<bios::WorkingCopy>> copy = app::MakeWorkingCopy(held.bytes(), opened.names);
  if (!copy) return copy.stop();
  if (!*copy) {
    files::RemoveTempFile(logo_name);
    files::RemoveTempFile(opened.names.work_name);
    return RunStop{0};
  }
  opened.copy = std::move(**copy);
  return opened;
}

}  // namespace

void RunInsertion(const RunOptions& options) {
  if (options.bmp_name.empty()) {
    Print("You have to indicate BmpFile option! \n");
    ShowUsage(options.program_path, false);
    EndRun(1);
  }
  // The logo data as it goes into the member: the new image is checked against it.
  std::vector<uint8_t> logo_data;
  const std::string logo_name =
      OrEndRun(app::CheckBitmapFile(options.bmp_name, options, &logo_data));
  files::InputFile held;
  OpenedForChange opened = OrEndRun(OpenBiosForChange(options, logo_name, held));
  OrEndRun(app::StampLogoFile(logo_name, PlacementWord(options.placement_index)));
  picture::StampPlacement(logo_data, PlacementWord(options.placement_index));

  // The member carries the bitmap's name without its directory.
  const app::MemberFile member =
      OrEndRun(app::PackMemberFile(logo_name, files::BaseName(options.bmp_name)));
  const std::string& member_name = member.name;
  files::RemoveTempFile(logo_name);
  if (member.outcome == app::PackOutcome::kInputNotOpened) {
    // The logo data could not be read back: an empty member would wipe the old logo and
    // report success. Nothing is changed instead.
    files::RemoveTempFile(opened.names.work_name);
    files::RemoveTempFile(member_name);
    EndRun(1);
  }

  // Every outcome but a stop ends the run here with exit code 0, the member file removed.
  OrEndRun(app::InsertLogoMember(app::InsertionInput{opened.names, member_name, &logo_data, &held},
                                 opened.copy));
  files::RemoveTempFile(member_name);
}

void RunClear(const RunOptions& options) {
  files::InputFile held;
  OpenedForChange opened = OrEndRun(OpenBiosForChange(options, std::string(), held));
  OrEndRun(app::KeepSumOfClearedCopy(opened.names, opened.copy));
  if (!ReplaceFile(options.bios_name, opened.names.work_name, &held)) EndRun(1);
}

}  // namespace bioslogo::app
