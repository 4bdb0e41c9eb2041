// Writing the picture steps' files: the whole content at the stream's position, then the
// close, with every failure noticed (a short logo file must never be taken for a good one).
#pragma once

#include <cstdint>
#include <vector>

#include "app/file_util.h"

namespace bioslogo {

// Writes `bytes` at the stream's position and closes the stream. False when a write, the
// flush or the close fails.
bool WriteAndClose(FilePtr stream, const std::vector<uint8_t>& bytes);

}  // namespace bioslogo
