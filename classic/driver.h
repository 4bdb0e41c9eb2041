// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the tool: parse the command line, choose the mode, run it.
#pragma once

#include "classic/options.h"

namespace bioslogo::classic {

// Runs the tool; returns normally for a run that ends with exit code 0, otherwise ends by
// EndRun. The caller (main) runs EndOfRunCleanup afterwards in every case.
void RunTool(int argc, char** argv);

// The four mode runs.
void RunInsertion(const RunOptions& options);
void RunClear(const RunOptions& options);
void RunGet(const RunOptions& options);
void RunDisplay(const RunOptions& options);

}  // namespace bioslogo::classic
