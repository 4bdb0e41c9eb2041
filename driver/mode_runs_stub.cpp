// Placeholder mode runs until the real ones land.
#include "driver/driver.h"

namespace bioslogo {

void RunInsertion(const RunOptions&) {}
void RunClear(const RunOptions&) {}
void RunGet(const RunOptions&) {}
void RunDisplay(const RunOptions&) {}

}  // namespace bioslogo
