#include "bioslogo/run_end.h"

#include "files/temp_files.h"
#include "terminal/console.h"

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
