// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the command line: the command text, its tokens, the table of consumed
// tokens, the placement tables, name completion and the program's base name.
//
// The command line is read as one text: the arguments after the program name joined with
// single blanks, cut at the first CR or LF and trimmed of blanks. Tokens are the runs of
// characters that are neither '/' nor a blank; the character just before a token decides
// its kind ('/' an option, a blank or nothing a positional token). Two kinds of argument
// are protected from this splitting and stand as one positional token, as written (blanks
// and slashes included, and without a default extension when it becomes a file name): an
// argument that names an existing file (not a directory), a pattern whose folder part (up to
// its last '/') is an existing folder and whose name part holds '*' or '?' ("../*.BIN"), and
// every argument after the first argument that is exactly "--" (which itself is dropped).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classic/options.h"

namespace bioslogo::classic {

// The separators of the command text.
inline constexpr char kTokenSeparators[] = "/ ";

// A protected argument's place in the command text: [begin, end).
struct TextRange {
  size_t begin = 0;
  size_t end = 0;
};

struct CommandText {
  std::string text;
  std::vector<TextRange> protected_ranges;  // in text order, never overlapping
};

// Joins argv[1..argc-1] into the command text, remembering the protected arguments.
CommandText ReadCommandText(int argc, char** argv);

struct Token {
  std::string text;
  int kind = 0;  // the character before the token in the text, or 0 when it opens the text
  bool as_written = false;  // a protected argument: a name exactly as the user wrote it
};

// Every token of the text, split at any character of `separators`; a protected range is one
// token whatever it holds.
std::vector<Token> SplitTokens(const char* separators, const CommandText& text);

// Token number n: copies it into out and returns the character before it (0 when it opens
// the text), or -1 with out emptied when there are fewer than n+1 tokens (or n < 0). The
// text is not changed, so any n may be asked in any order.
int GetToken(const char* separators, const CommandText& text, int n, std::string& out);

// The same over tokens split once.
int TokenAt(const std::vector<Token>& tokens, int n, std::string& out);

// The table of consumed tokens: which token numbers a role has taken, and which roles
// (tags) have taken one.
struct TokenMark {
  int index = 0;    // wider than 16 bits: a command text has no length limit
  std::string tag;  // at most 79 characters
};

constexpr int kTokenMarkCapacity = 15;

struct TokenMarkTable {
  std::array<TokenMark, kTokenMarkCapacity> records;
  uint16_t count = 0;
};

void MarkToken(TokenMarkTable& table, int n, const std::string& tag);
bool IsTokenMarked(const TokenMarkTable& table, int n);
// Tags compare without regard to the case of ASCII letters.
bool IsTagUsed(const TokenMarkTable& table, const std::string& tag);

// The placements that /a and /f without a suffix choose, as indices of core::kPlacements.
constexpr int kDefaultAIndex = core::PlacementIndexOfCode(core::kDefaultCodeWithMessages);
constexpr int kDefaultFIndex = core::PlacementIndexOfCode(core::kDefaultCodeLogoOnly);

// -1 when /a and /f are both given already; otherwise looks the whole token up in the
// suffix table (ASCII case ignored), sets options.placement_index and returns 0, or -1
// when it is not there.
int FindPlacementSuffix(const std::string& token, RunOptions& options);

// The name completed: when its last path component (after the last '\\', ':' or '/') holds
// a '.', the name stands (a '.' as its very last character is dropped); otherwise the
// extension is appended.
// The command line completes only names that it split out of the text, never one taken as
// written.
std::string AddDefaultExtension(const std::string& name, const std::string& extension);

// The last component of the program path (after '\\', ':' or '/'), cut at its last '.'.
std::string ProgramBaseName(const std::string& program_path);

// True when options given together may be: the compatibility rule of the command line.
bool OptionsCompatible(const RunOptions& options);

}  // namespace bioslogo::classic
