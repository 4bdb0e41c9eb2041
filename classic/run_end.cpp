// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/run_end.h"

#include "files/temp_files.h"
#include "terminal/console.h"

namespace bioslogo::classic {

void EndRun(int code) {
  // Throwing, unlike std::exit, unwinds the stack, so the local objects of the run are destroyed
  // before main gets the code.
  throw RunEnded{code};
}

void EndOfRunCleanup() {
  files::RemoveAllTempFiles();
  terminal::RestoreTerminal();
}

void InstallSignalCleanup() {
  files::InstallTempFileSignalCleanup(terminal::RestoreTerminalFromSignal);
}

}  // namespace bioslogo::classic
