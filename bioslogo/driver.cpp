#include "bioslogo/driver.h"

namespace bioslogo::app {

void RunTool(int argc, char** argv) {
  RunOptions options = ParseCommandLine(argc, argv);
  if (options.get) {
    RunGet(options);
  } else if (options.display) {
    RunDisplay(options);
  } else if (options.clear) {
    RunClear(options);
  } else {
    RunInsertion(options);
  }
}

}  // namespace bioslogo::app
