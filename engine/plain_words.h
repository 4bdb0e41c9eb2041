// SPDX-License-Identifier: GPL-3.0-or-later
// The modern faces' words for the engine's errors: one line, plain words, the reason
// ("the new logo needs 96,512 bytes; the largest logo this image takes is 84,735 bytes").
// "Free space" is the 0xFF bytes behind the chain; the largest logo member is shorter than
// both the free space and the size limit of the image. biostool writes them
// behind the file's name; the browser page shows them as they are.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"

namespace bioslogo::engine {

// 96512 -> "96,512".
std::string GroupedNumber(uint64_t n);

// "the largest logo this image takes is N bytes", for a member that must be shorter than
// `shorter_than` bytes.
std::string LargestLogoWords(uint64_t shorter_than);

// The reason in words, with the numbers that the error carries.
std::string PlainReason(const core::Error& error);

}  // namespace bioslogo::engine
