// Stand-ins for the engine's JSON and plain words (app/engine_json.h, app/plain_words.h),
// with the same declarations, for a build in which app/ does not have them yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine.h"

namespace bioslogo::app {

std::string ImageFactsJson(const std::string& file, const ImageFacts& facts);
std::string MembersJson(const std::string& file, const std::vector<MemberFacts>& members);
std::string ErrorJson(const std::string& file, const core::Error& error);
std::string GroupedNumber(uint64_t n);
std::string PlainReason(const core::Error& error);

}  // namespace bioslogo::app
