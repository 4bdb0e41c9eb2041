// The insertion run and the clear run: both open the BIOS file for a change, which makes a
// working copy with any old logo member wiped; insertion then puts a new logo member into
// the copy, clear puts the copy in the BIOS file's place as it is.
#include <optional>
#include <string>
#include <vector>

#include "app/bios_file.h"
#include "app/console.h"
#include "app/driver.h"
#include "app/file_util.h"
#include "app/logo_files.h"
#include "app/member_files.h"
#include "app/messages.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "picture/logo_data.h"

namespace bioslogo::app {
namespace {

struct OpenedForChange {
  app::ChangeNames names;
  bios::WorkingCopy copy;
};

[[noreturn]] void BiosNotOpened(const RunOptions& options, const std::string& logo_name) {
  Print("Not open file %s\n\n", options.bios_name.c_str());
  ShowUsage(options.program_path, false);
  RemoveTempFile(logo_name);
  EndRun(1);
}

// Opens the BIOS file for a change: the file is read whole and locked against another
// program's edit (`held` keeps the lock and what was read); the walk in insertion mode
// makes the working copy. A file that cannot be opened, is no regular file or is in use by
// another program takes the "Not open file" path. The logo data file, when the run has one,
// is removed on every end here.
OpenedForChange OpenBiosForChange(const RunOptions& options, const std::string& logo_name,
                                  InputFile& held) {
  std::string actual = ResolveExistingName(options.bios_name);
  if (actual.empty()) actual = options.bios_name;
  if (std::optional<ReadFailure> failure = held.Read(actual, UINT64_MAX, true)) {
    if (failure->kind != ReadFailure::Kind::kRead) BiosNotOpened(options, logo_name);
    RemoveTempFile(logo_name);
    PrintImageReadFailure(options.bios_name, failure->error);
    EndRun(1);
  }
  OpenedForChange opened;
  opened.names = {options.bios_name, MakeTempName(), options.program_path};
  std::optional<bios::WorkingCopy> copy = app::MakeWorkingCopy(held.bytes(), opened.names);
  if (!copy) {
    RemoveTempFile(logo_name);
    RemoveTempFile(opened.names.work_name);
    EndRun(0);
  }
  opened.copy = std::move(*copy);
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
  std::string logo_name = app::CheckBitmapFile(options.bmp_name, options, &logo_data);
  InputFile held;
  OpenedForChange opened = OpenBiosForChange(options, logo_name, held);
  app::StampLogoFile(logo_name, PlacementWord(options.placement_index));
  picture::StampPlacement(logo_data, PlacementWord(options.placement_index));

  std::string input = logo_name;
  std::string member_name;
  // The member carries the bitmap's name without its directory.
  app::PackMemberToFile(input, member_name, BaseName(options.bmp_name));
  RemoveTempFile(logo_name);
  if (input.empty()) {
    // The logo data could not be read back: an empty member would wipe the old logo and
    // report success. Nothing is changed instead.
    RemoveTempFile(opened.names.work_name);
    RemoveTempFile(member_name);
    EndRun(1);
  }

  app::InsertLogoMember(app::InsertionInput{opened.names, member_name, &logo_data, &held},
                        opened.copy);
  RemoveTempFile(member_name);
}

void RunClear(const RunOptions& options) {
  InputFile held;
  OpenedForChange opened = OpenBiosForChange(options, std::string(), held);
  app::KeepSumOfClearedCopy(opened.names, opened.copy);
  if (!ReplaceFile(options.bios_name, opened.names.work_name, &held)) EndRun(1);
}

}  // namespace bioslogo::app
