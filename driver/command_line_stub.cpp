// Placeholder command line until the real one lands.
#include <cstdio>

#include "driver/options.h"
#include "driver/run_end.h"

namespace bioslogo {

uint16_t PlacementCode(int) { return 0; }
void ShowUsage(const std::string&, bool) {}
RunOptions ParseCommandLine(int, char**) {
  std::puts("command line not built yet");
  EndRun(1);
}

}  // namespace bioslogo
