// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cstdio>
#include <new>

#include "classic/driver.h"
#include "classic/run_end.h"
#include "terminal/console.h"

int main(int argc, char** argv) {
  bioslogo::classic::InstallSignalCleanup();
  int code = 0;
  try {
    bioslogo::classic::RunTool(argc, argv);
  } catch (const bioslogo::classic::RunEnded& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    // Memory runs out somewhere no step checks: the run still ends through the cleanup.
    bioslogo::terminal::RestoreTextMode();
    bioslogo::terminal::Print("Out of memory!\n");
    code = 1;
  }
  bioslogo::classic::EndOfRunCleanup();
  // On a terminal the shell's prompt starts on a line of its own, also after a text that
  // ends without a line end (the usage text). A pipe or file gets the text as it is.
  const int last = bioslogo::terminal::LastMessageByte();
  if (last >= 0 && last != '\n' && isatty(STDOUT_FILENO) != 0) std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0) code = 1;
  return code;
}
