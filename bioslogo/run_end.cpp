// SPDX-License-Identifier: GPL-3.0-or-later
#include "bioslogo/run_end.h"

#include "files/temp_files.h"
#include "terminal/console.h"

namespace bioslogo::app {

// Ends a run by exception, so that locals are destroyed on the way up, and pairs temporary-file
// removal with terminal restoring for ordinary ends and signals alike.
void EndRun(int code) {
  throw RunEnded{code};
}

void EndOfRunCleanup() {
  files::RemoveAllTempFiles();
  RestoreTerminal();
}

void InstallSignalCleanup() {
  files::InstallTempFileSignalCleanup(RestoreTerminalFromSignal);
}

}  // namespace bioslogo::app
