#include "bioslogo/run_end.h"

#include "bioslogo/console.h"
#include "files/temp_files.h"

namespace bioslogo::app {

void EndRun(int code) {
  throw RunEnded{code};
}

void EndOfRunCleanup() {
  RemoveAllTempFiles();
  RestoreTerminal();
}

void InstallSignalCleanup() {
  InstallTempFileSignalCleanup(RestoreTerminalFromSignal);
}

}  // namespace bioslogo::app
