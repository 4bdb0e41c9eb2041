// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion run and the clear run: both open the BIOS file for a change and hand it to the
// engine's insertion or clear, whose steps keep their files and say their messages through
// ChangeFiles. The bitmap is checked and converted before the BIOS file is opened.
#include <string>
#include <vector>

#include "classic/change_files.h"
#include "classic/driver.h"
#include "classic/run_end.h"
#include "terminal/console.h"

namespace bioslogo::classic {

void RunInsertion(const RunOptions& options) {
  if (options.bmp_name.empty()) {
    terminal::Print("You have to indicate BmpFile option! \n");
    ShowUsage(options.program_path, false);
    EndRun(1);
  }
  std::vector<uint8_t> logo_data;
  std::string logo_name = OrEndRun(CheckBitmapFile(options.bmp_name, options, &logo_data));
  ChangeFiles files(options, std::move(logo_name));
  OrEndRun(files.OpenImage());
  OrEndRun(files.Insert(logo_data));
}

void RunClear(const RunOptions& options) {
  ChangeFiles files(options, std::string());
  OrEndRun(files.OpenImage());
  OrEndRun(files.Clear());
}

}  // namespace bioslogo::classic
