// SPDX-License-Identifier: GPL-3.0-or-later
// The get run and the display run: the logo of a BIOS file is extracted into a temporary
// file and shown; get then saves it as the bitmap file, display goes on with the next file
// that the name pattern matches.
#include <memory>
#include <string>

#include "bios/module_chain.h"
#include "classic/bios_file.h"
#include "classic/driver.h"
#include "classic/logo_display.h"
#include "classic/logo_files.h"
#include "classic/messages.h"
#include "classic/name_pattern.h"
#include "classic/run_end.h"
#include "classic/run_files.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "terminal/console.h"
#include "terminal/terminal_surface.h"

namespace bioslogo::classic {

void RunGet(const RunOptions& options) {
  files::FilePtr bios = files::OpenExisting(options.bios_name, "rb");
  if (!bios) {
    PrintNotOpen(options.bios_name);
    terminal::RestoreTextMode();
    EndRun(0);
  }
  if (options.bmp_name.empty()) {
    terminal::Print("You have to indicate BmpFile option! \n");
    ShowUsage(options.program_path, false);
    terminal::RestoreTextMode();
    EndRun(0);
  }
  const classic::Extraction extraction =
      OrEndRun(classic::ExtractLogoFile(std::move(bios), options.bios_name));
  if (extraction.outcome == classic::ExtractionOutcome::kTooLarge) EndRun(1);
  if (extraction.outcome == classic::ExtractionOutcome::kNoLogo) {
    terminal::RestoreTextMode();
    EndRun(0);
  }
  const std::string& extract_name = extraction.name;
  std::unique_ptr<terminal::ConsoleScreen> screen = terminal::MakeConsoleSurface();
  const ShowOutcome shown = classic::ShowLogo(*screen, extract_name, options.bios_name, false);
  if (shown == kShowEndsRun) EndRun(0);
  if (shown == kShowNotDrawn) {
    files::RemoveTempFile(extract_name);
    terminal::RestoreTextMode();
    EndRun(0);
  }
  terminal::RestoreTextMode();
  if (AskOverwrite(options.bmp_name) == kOverwriteNo) {
    files::RemoveTempFile(extract_name);
    EndRun(0);
  }
  if (classic::RestoreSignatureFile(extract_name) != kSignatureRestored) {
    classic::PrintSignatureNotRestored();
    files::RemoveTempFile(extract_name);
    EndRun(1);
  }
  if (!ReplaceFile(options.bmp_name, extract_name)) EndRun(1);
  terminal::RestoreTextMode();
}

void RunDisplay(const RunOptions& options) {
  const std::string& pattern = options.bios_name;
  const std::string prefix = files::DirectoryPrefix(pattern);
  std::unique_ptr<terminal::ConsoleScreen> screen = terminal::MakeConsoleSurface();
  int count = 0;
  bool left_with_esc = false;
  for (const std::string& found : FindMatchingFiles(pattern)) {
    std::string current = prefix + found;
    ++count;
    files::FilePtr bios = files::OpenExisting(current, "rb");
    if (!bios) {
      terminal::RestoreTextMode();
      PrintNotOpen(current);
      continue;
    }
    const classic::Extraction extraction =
        OrEndRun(classic::ExtractLogoFile(std::move(bios), current));
    const std::string& extract_name = extraction.name;
    if (extraction.outcome != classic::ExtractionOutcome::kExtracted) {
      // The walk's messages, or the one of a logo too large, stay on the screen for the user
      // to read.
      if (options.pause_mode) {
        terminal::PauseMs(kShowPauseMs);
      } else if (terminal::ReadKey() == terminal::kEscKey) {
        left_with_esc = true;
        break;
      }
      continue;
    }
    if (classic::ShowLogo(*screen, extract_name, current, options.pause_mode) == kShowEndsRun) {
      EndRun(0);
    }
    files::RemoveTempFile(extract_name);
  }
  terminal::RestoreTextMode();
  if (!left_with_esc) {
    if (count >= 2) {
      terminal::Print("Total such %s files : %d\n", files::ToUpperAscii(pattern).c_str(), count);
    } else if (count == 0) {
      terminal::Print("No such %s file(s) found \n", files::ToUpperAscii(pattern).c_str());
    }
  }
}

}  // namespace bioslogo::classic
