#include "app/run_end.h"

namespace bioslogo {

void EndRun(int code) { throw RunEnded{code}; }

}  // namespace bioslogo
