// SPDX-License-Identifier: GPL-3.0-or-later
#include "bioslogo/driver.h"

#include "bioslogo/run_end.h"

namespace bioslogo::app {

// The first option set among get, display and clear picks the run, with insertion as the fallback;
// parse failures end it beforehand.
void RunTool(int argc, char** argv) {
  const RunOptions options = OrEndRun(ParseCommandLine(argc, argv));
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
