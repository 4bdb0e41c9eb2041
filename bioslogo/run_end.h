// Ending a run. Every end of the program, from anywhere, goes through EndRun: it throws
// RunEnded, which main catches; main then runs EndOfRunCleanup and returns the code.
#pragma once

namespace bioslogo::app {

struct RunEnded {
  int code;
};

[[noreturn]] void EndRun(int code);

// Removes every registered temporary file and restores the terminal. Safe to call more than
// once; later calls find nothing left to do.
void EndOfRunCleanup();

// SIGINT, SIGTERM and SIGHUP run the cleanup (files and terminal), then end the program by
// the signal; SIGXFSZ is ignored so that a write beyond the file size limit fails like any
// other write.
void InstallSignalCleanup();

}  // namespace bioslogo::app
