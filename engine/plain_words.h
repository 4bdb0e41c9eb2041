// The modern faces' words for the engine's errors: one line, plain words, the reason
// ("the new logo needs 96,512 bytes, the image has room for 84,736"). biostool writes them
// behind the file's name; the browser page shows them as they are.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"

namespace bioslogo::engine {

// 96512 -> "96,512".
std::string GroupedNumber(uint64_t n);

// The reason in words, with the numbers that the error carries.
std::string PlainReason(const core::Error& error);

}  // namespace bioslogo::engine
