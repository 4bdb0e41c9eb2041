// Placeholder until the sample generator lands: makes empty files.
#include <cstdio>

#include "tools/biostool.h"

namespace bioslogo {

int BiostoolSample(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (FILE* f = std::fopen(argv[i], "wb")) std::fclose(f);
  }
  return 0;
}

}  // namespace bioslogo
