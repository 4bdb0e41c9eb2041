/*
 * Ends a run on a codec error: the message is printed before EndRun(1) takes over.
 */
#include "lzh/fatal.h"

#include "app/console.h"
#include "app/run_end.h"

namespace bioslogo {

void DecoderFatal(const char* message) {
  RestoreTextMode();
  Print("%s\n", message);
  EndRun(1);
}

void EncoderFatal(const char* message) {
  Print("%s\n", message);
  EndRun(1);
}

}  // namespace bioslogo
