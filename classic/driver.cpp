// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/driver.h"

#include "classic/run_end.h"

namespace bioslogo::classic {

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

}  // namespace bioslogo::classic
