// SPDX-License-Identifier: GPL-3.0-or-later
// The get run and the display run: the logo of a BIOS file is extracted into a temporary
// file and shown; get then saves it as the bitmap file, display goes on with the next file
// that the name pattern matches.
#include <memory>
#include <string>

#include "bios/logo_extraction.h"
#include "bios/module_chain.h"
#include "bioslogo/bios_file.h"
#include "bioslogo/driver.h"
#include "bioslogo/logo_display.h"
#include "bioslogo/logo_files.h"
#include "bioslogo/messages.h"
#include "bioslogo/name_pattern.h"
#include "bioslogo/run_end.h"
#include "bioslogo/run_files.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "terminal/console.h"
#include "terminal/terminal_surface.h"

namespace bioslogo::app {

// Both runs extract the logo into a temporary file and hand its name to ShowLogo, whose outcome
// decides what follows. The get run handles one file and treats the viewing as a confirmation: Esc
// on a drawn picture ends it before anything is saved. The display run repeats the cycle for each
// match on one shared screen, removing each temporary file before the next.
void RunGet(const RunOptions& options) {
  files::FilePtr bios = files::OpenExisting(options.bios_name, "rb");
  if (!bios) {
    PrintNotOpen(options.bios_name);
    RestoreTextMode();
    EndRun(0);
  }
  if (options.bmp_name.empty()) {
    Print("You have to indicate BmpFile option! \n");
    ShowUsage(options.program_path, false);
    RestoreTextMode();
    EndRun(0);
  }
  const app::Extraction extraction =
      OrEndRun(app::ExtractLogoFile(std::move(bios), options.bios_name));
  if (extraction.outcome == app::ExtractionOutcome::kTooLarge) EndRun(1);
  if (extraction.outcome == app::ExtractionOutcome::kNoLogo) {
    RestoreTextMode();
    EndRun(0);
  }
  const std::string& extract_name = extraction.name;
  std::unique_ptr<app::ConsoleScreen> screen = app::MakeConsoleSurface();
  const ShowOutcome shown = app::ShowLogo(*screen, extract_name, options.bios_name, false);
  if (shown == kShowEndsRun) EndRun(0);
  if (shown == kShowNotDrawn) {
    files::RemoveTempFile(extract_name);
    RestoreTextMode();
    EndRun(0);
  }
  // A drawn picture leaves the screen in graphics mode, so text mode must return before the
  // overwrite question.
  RestoreTextMode();
  if (AskOverwrite(options.bmp_name) == kOverwriteNo) {
    files::RemoveTempFile(extract_name);
    EndRun(0);
  }
  // The first two bytes of logo data can hold a placement word; the bitmap signature must be back
  // there before the file takes the bitmap's name.
  if (app::RestoreSignatureFile(extract_name) != kSignatureRestored) {
    app::PrintSignatureNotRestored();
    files::RemoveTempFile(extract_name);
    EndRun(1);
  }
  if (!ReplaceFile(options.bmp_name, extract_name)) EndRun(1);
  RestoreTextMode();
}

// A file that cannot be opened or yields no logo is passed over, while an error from the
// extraction itself ends the whole run through OrEndRun.
void RunDisplay(const RunOptions& options) {
  const std::string& pattern = options.bios_name;
  // Matches are joined to the pattern's directory part, since without it they would be opened
  // relative to the current directory.
  const std::string prefix = files::DirectoryPrefix(pattern);
  std::unique_ptr<app::ConsoleScreen> screen = app::MakeConsoleSurface();
  int count = 0;
  bool left_with_esc = false;
  for (const std::string& found : FindMatchingFiles(pattern)) {
    std::string current = prefix + found;
    // Counted before the open, so the total covers matches, including those that could not be
    // opened or shown.
    ++count;
    files::FilePtr bios = files::OpenExisting(current, "rb");
    if (!bios) {
      RestoreTextMode();
      PrintNotOpen(current);
      continue;
    }
    const app::Extraction extraction = OrEndRun(app::ExtractLogoFile(std::move(bios), current));
    const std::string& extract_name = extraction.name;
    if (extraction.outcome != app::ExtractionOutcome::kExtracted) {
      // The walk's messages, or the one of a logo too large, stay on the screen for the user
      // to read.
      if (options.pause_mode) {
        PauseMs(kShowPauseMs);
      } else if (ReadKey() == kEscKey) {
        left_with_esc = true;
        break;
      }
      continue;
    }
    // Only kShowEndsRun stops here, skipping the totals; kShowNotDrawn goes on to the next file.
    if (app::ShowLogo(*screen, extract_name, current, options.pause_mode) == kShowEndsRun) {
      EndRun(0);
    }
    files::RemoveTempFile(extract_name);
  }
  RestoreTextMode();
  if (!left_with_esc) {
    // A single match prints no total: with counts 0, 1 and 2 the run prints the "No such" line,
    // nothing, and "files : 2".
    if (count >= 2) {
      Print("Total such %s files : %d\n", files::ToUpperAscii(pattern).c_str(), count);
    } else if (count == 0) {
      Print("No such %s file(s) found \n", files::ToUpperAscii(pattern).c_str());
    }
  }
}

}  // namespace bioslogo::app
