/*
 * Installs signal cleanup before the tool runs, and turns a failed flush of standard output into
 * exit code 1.
 */
#include <cstdio>

#include "driver/driver.h"
#include "driver/run_end.h"
#include "driver/temp_files.h"

int main(int argc, char** argv) {
  bioslogo::InstallSignalCleanup();
  int code = 0;
  try {
    bioslogo::RunTool(argc, argv);
  } catch (const bioslogo::RunEnded& end) {
    code = end.code;
  }
  bioslogo::EndOfRunCleanup();
  if (std::fflush(stdout) != 0) code = 1;
  return code;
}
