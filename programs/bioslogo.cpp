// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cstdio>
#include <new>

#include "bioslogo/driver.h"
#include "bioslogo/run_end.h"
#include "files/temp_files.h"
#include "terminal/console.h"

int main(int argc, char** argv) {
  bioslogo::app::InstallSignalCleanup();
  int code = 0;
  try {
    bioslogo::app::RunTool(argc, argv);
  } catch (const bioslogo::app::RunEnded& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    // Memory runs out somewhere no step checks: the run still ends through the cleanup.
    bioslogo::app::RestoreTextMode();
    bioslogo::app::Print("Out of memory!\n");
    code = 1;
  }
  bioslogo::app::EndOfRunCleanup();
  // On a terminal the shell's prompt starts on a line of its own, also after a text that
  // ends without a line end (the usage text). A pipe or file gets the text as it is.
  const int last = bioslogo::app::LastMessageByte();
  if (last >= 0 && last != '\n' && isatty(STDOUT_FILENO) != 0) std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0) code = 1;
  return code;
}
