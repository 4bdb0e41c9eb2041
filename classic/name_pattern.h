// SPDX-License-Identifier: GPL-3.0-or-later
// The files that a display pattern names: '*' and '?' match as in DOS names, without regard
// to ASCII case, over the entries of the pattern's directory.
#pragma once

#include <string>
#include <vector>

namespace bioslogo::classic {

// '*' matches any run of characters (also none), '?' any one character; other characters
// match themselves without regard to ASCII case.
bool MatchesNamePattern(const std::string& pattern, const std::string& name);

// The names (without directory) of the entries of the pattern's directory part that match
// its name part, in name order without regard to ASCII case (A.bin, b.bin, C.bin; names
// that differ only in case follow byte order), so that runs are repeatable. Directories,
// other entries that are not plain files (pipes, sockets, devices) and hidden entries
// (names starting with '.') are skipped, as DOS skips directories, hidden and system files.
std::vector<std::string> FindMatchingFiles(const std::string& pattern);

}  // namespace bioslogo::classic
