// The engine's facts as JSON: one object, numbers as JSON integers, keys in snake_case.
// biostool's --json and the browser page read the same objects.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace bioslogo::app {

// Why the image cannot take a new logo, in plain words (empty when it can).
std::string ProblemWords(const ImageFacts& facts);
// Member names and methods are bytes; as text, those outside printable ASCII and the
// backslash are written as \xNN (as `biostool walk` and its JSON show them).
std::string PrintableBytes(const std::string& bytes);

// `biostool info --json`.
std::string ImageFactsJson(const std::string& file, const ImageFacts& facts);
// `biostool walk --json`.
std::string MembersJson(const std::string& file, const std::vector<MemberFacts>& members);
// An error as JSON: {"error": "no_room", "message": "..."}.
std::string ErrorJson(const std::string& file, const core::Error& error);

}  // namespace bioslogo::app
