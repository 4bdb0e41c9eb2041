/*
 * Ends a run by exception, so destructors run during unwinding.
 */
#include "app/run_end.h"

namespace bioslogo::app {

void EndRun(int code) {
  throw RunEnded{code};
}

}  // namespace bioslogo::app
