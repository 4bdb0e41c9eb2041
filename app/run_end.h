// Ending a run. Every end of the program, from anywhere, goes through EndRun: it throws
// RunEnded, which main catches; main then runs EndOfRunCleanup and returns the code.
#pragma once

namespace bioslogo::app {

struct RunEnded {
  int code;
};

[[noreturn]] void EndRun(int code);

}  // namespace bioslogo::app
