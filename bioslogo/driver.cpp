#include "bioslogo/driver.h"

namespace bioslogo::app {

void RunTool(int argc, char** argv) {
  RunOptions options = ParseCommandLine(argc, argv);
  if (options.g) {
    RunGet(options);
  } else if (options.d) {
    RunDisplay(options);
  } else if (options.c) {
    RunClear(options);
  } else {
    RunInsertion(options);
  }
}

}  // namespace bioslogo::app
