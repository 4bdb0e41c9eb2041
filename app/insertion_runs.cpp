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

// Opens the BIOS file for a change: the walk in insertion mode makes the working copy. The
// logo data file, when the run has one, is removed on every end here.
OpenedForChange OpenBiosForChange(const RunOptions& options, const std::string& logo_name) {
  FilePtr bios = OpenExisting(options.bios_name, "rb");
  if (!bios) {
    Print("Not open file %s\n\n", options.bios_name.c_str());
    ShowUsage(options.program_path, false);
    RemoveTempFile(logo_name);
    EndRun(1);
  }
  OpenedForChange opened;
  opened.names = {options.bios_name, MakeTempName(), options.program_path};
  std::optional<bios::WorkingCopy> copy = app::MakeWorkingCopy(bios.get(), opened.names);
  bios.reset();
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
  OpenedForChange opened = OpenBiosForChange(options, logo_name);
  app::StampLogoFile(logo_name, PlacementCode(options.placement_index));
  picture::StampPlacement(logo_data, PlacementCode(options.placement_index));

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

  app::InsertLogoMember(app::InsertionInput{opened.names, member_name, &logo_data}, opened.copy);
  RemoveTempFile(member_name);
}

void RunClear(const RunOptions& options) {
  OpenedForChange opened = OpenBiosForChange(options, std::string());
  app::KeepSumOfClearedCopy(opened.names, opened.copy);
  if (!ReplaceFile(options.bios_name, opened.names.work_name)) EndRun(1);
}

}  // namespace bioslogo::app
