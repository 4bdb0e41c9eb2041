// Placeholder until the subcommand lands.
#include <cstdio>

#include "tools/biostool.h"

namespace bioslogo {

int BiostoolPack(int, char**) {
  std::puts("not built yet");
  return 1;
}

}  // namespace bioslogo
