// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's facts as JSON: one object, numbers as JSON integers, keys in snake_case.
// biostool's --json and the browser page read the same objects.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace bioslogo::engine {

// Why the image cannot take a new logo, in plain words (empty when it can).
std::string ProblemWords(const ImageFacts& facts);
// Member names and methods are bytes; as text, those outside printable ASCII and the
// backslash are written as \xNN (as `biostool walk` and its JSON show them).
std::string PrintableBytes(const std::string& bytes);
// A file's name (or any text from a file) as a terminal may show it: control characters
// (C0, DEL and C1, also C1 written in UTF-8), bytes that are no UTF-8 and the backslash are
// written as \xNN; the rest, letters of any language included, stays as it is.
std::string PrintableName(const std::string& name);
// A name stored in a member's header as the lines for people show it: up to its first NUL
// byte (as the BIOS reads it; real images keep other bytes behind it), then as PrintableBytes
// writes it. The walk's member lines and the JSON keep every byte.
std::string ShownMemberName(const std::string& stored);

// `biostool info --json`.
std::string ImageFactsJson(const std::string& file, const ImageFacts& facts);
// `biostool walk --json`.
std::string MembersJson(const std::string& file, const std::vector<MemberFacts>& members);
// An error as JSON: {"error": "no_room", "message": "..."}.
std::string ErrorJson(const std::string& file, const core::Error& error);

}  // namespace bioslogo::engine
