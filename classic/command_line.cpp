// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: tokens, options, names, the compatibility rule, the banner and the
// usage text.
#include "classic/command_line.h"

#include <sys/stat.h>

#include <cstring>

#include "bioslogo_version.h"
#include "classic/run_end.h"
#include "files/file_util.h"
#include "terminal/console.h"

namespace bioslogo::classic {

namespace {

constexpr char kHelpTag[] = "option/h";
constexpr char kBiosFileTag[] = "srcfile";
constexpr char kBitmapFileTag[] = "bmpfile";

// The eight options in the order they are searched and in the order of the compatibility
// table.
struct OptionRole {
  char letter;
  const char* tag;
  bool RunOptions::*flag;
};

constexpr int kOptionCount = 8;
const OptionRole kOptionRoles[kOptionCount] = {
    {'n', "notisn", &RunOptions::accept_unsigned}, {'c', "notisc", &RunOptions::clear},
    {'d', "notisd", &RunOptions::display},         {'g', "notisg", &RunOptions::get},
    {'a', "notisa", &RunOptions::with_messages},   {'f', "notisf", &RunOptions::while_booting},
    {'t', "notist", &RunOptions::pause_mode},      {'s', "notiss", &RunOptions::gray},
};

// Which options may be given together, rows and columns in the order n c d g a f t s.
constexpr bool kCompatible[kOptionCount][kOptionCount] = {
    /* n */ {true, false, false, false, true, true, false, true},
    /* c */ {false, true, false, false, false, false, false, false},
    /* d */ {false, false, true, false, false, false, true, false},
    /* g */ {false, false, false, true, false, false, false, false},
    /* a */ {true, false, false, false, true, false, false, true},
    /* f */ {true, false, false, false, false, true, false, true},
    /* t */ {false, false, true, false, false, false, true, false},
    /* s */ {true, false, false, false, true, true, false, true},
};

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(const char* separators, char c) {
  return c != '\0' && std::strchr(separators, c) != nullptr;
}

bool NamesExistingFile(const char* argument) {
  struct stat st;
  return stat(argument, &st) == 0 && !S_ISDIR(st.st_mode);
}

// A pattern in an existing folder ("../*.BIN", "roms/a?.bin"): wildcards in the part after
// the last '/', and before it a folder that exists. A folder of slashes alone does not count,
// so that "/?" stays a help request.
bool NamesPatternInExistingFolder(const std::string& argument) {
  const size_t slash = argument.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = argument.substr(0, slash);
  const std::string name = argument.substr(slash + 1);
  if (name.find_first_of("*?") == std::string::npos) return false;
  if (folder.find_first_not_of('/') == std::string::npos) return false;
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A refused line: the usage text, and the run stops with exit code 1.
RunStop Refuse(const std::string& program_path) {
  ShowUsage(program_path, false);
  return RunStop{1};
}

bool IsOptionToken(int kind) {
  return kind == '/';
}
bool IsPositionalToken(int kind) {
  return kind == ' ' || kind == 0;
}

// The search for /a or /f: the plain letter selects its default index; a longer token that
// starts with the letter names a suffix, which must be in the table.
RunStatus SearchPlacementOption(const OptionRole& role, int default_index,
                                const std::vector<Token>& tokens, TokenMarkTable& marks,
                                RunOptions& options) {
  for (int i = 0; !IsTagUsed(marks, role.tag); ++i) {
    std::string token;
    int kind = TokenAt(tokens, i, token);
    if (kind < 0) break;
    if (IsTokenMarked(marks, i) || !IsOptionToken(kind) || token.empty()) continue;
    if (LowerAscii(token[0]) != role.letter) continue;
    options.*role.flag = true;
    if (token.size() == 1) {
      options.placement_index = default_index;
    } else if (FindPlacementSuffix(token, options) != 0) {
      return Refuse(options.program_path);
    }
    MarkToken(marks, i, role.tag);
  }
  return {};
}

void SearchPlainOption(const OptionRole& role, const std::vector<Token>& tokens,
                       TokenMarkTable& marks, RunOptions& options) {
  const std::string letter(1, role.letter);
  for (int i = 0; !IsTagUsed(marks, role.tag); ++i) {
    std::string token;
    int kind = TokenAt(tokens, i, token);
    if (kind < 0) break;
    if (IsTokenMarked(marks, i) || !IsOptionToken(kind)) continue;
    if (files::EqualsIgnoreCase(token, letter)) {
      options.*role.flag = true;
      MarkToken(marks, i, role.tag);
    }
  }
}

// The next positional token that no role has consumed, marked with `tag`: as written when
// it was an argument of its own, completed with `extension` otherwise.
std::string TakeFileName(const std::vector<Token>& tokens, TokenMarkTable& marks,
                         const char* extension, const char* tag) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    const int n = static_cast<int>(i);
    if (IsTokenMarked(marks, n) || !IsPositionalToken(token.kind)) continue;
    MarkToken(marks, n, tag);
    return token.as_written ? token.text : AddDefaultExtension(token.text, extension);
  }
  return std::string();
}

}  // namespace

CommandText ReadCommandText(int argc, char** argv) {
  CommandText command;
  bool after_dashes = false;
  bool first = true;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const char* argument = argv[i];
    if (!after_dashes && std::strcmp(argument, "--") == 0) {
      after_dashes = true;
      continue;
    }
    if (!first) command.text += ' ';
    first = false;
    bool is_protected = argument[0] != '\0' && (after_dashes || NamesExistingFile(argument) ||
                                                NamesPatternInExistingFolder(argument));
    size_t begin = command.text.size();
    command.text += argument;
    if (is_protected) command.protected_ranges.push_back({begin, command.text.size()});
  }

  // Cut at the first CR or LF that is not part of a protected argument.
  std::string& text = command.text;
  std::vector<TextRange>& ranges = command.protected_ranges;
  size_t cut = text.size();
  size_t range = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (range < ranges.size() && at == ranges[range].begin) {
      at = ranges[range].end - 1;
      ++range;
      continue;
    }
    if (text[at] == '\r' || text[at] == '\n') {
      cut = at;
      break;
    }
  }
  text.resize(cut);
  while (!ranges.empty() && ranges.back().begin >= cut) ranges.pop_back();

  // Trim blanks from both ends; a protected argument keeps its own blanks.
  size_t front = 0;
  size_t front_limit = ranges.empty() ? text.size() : ranges.front().begin;
  while (front < front_limit && text[front] == ' ') ++front;
  size_t back = text.size();
  size_t back_limit = ranges.empty() ? front : ranges.back().end;
  while (back > back_limit && text[back - 1] == ' ') --back;
  text = text.substr(front, back - front);
  for (TextRange& r : ranges) {
    r.begin -= front;
    r.end -= front;
  }
  return command;
}

std::vector<Token> SplitTokens(const char* separators, const CommandText& command) {
  const std::string& text = command.text;
  const std::vector<TextRange>& ranges = command.protected_ranges;
  std::vector<Token> tokens;
  size_t range = 0;
  size_t at = 0;
  auto kind_before = [&text](size_t start) {
    return start == 0 ? 0 : static_cast<int>(static_cast<unsigned char>(text[start - 1]));
  };
  while (at < text.size()) {
    if (range < ranges.size() && at == ranges[range].begin) {
      tokens.push_back({text.substr(at, ranges[range].end - at), kind_before(at), true});
      at = ranges[range].end;
      ++range;
      continue;
    }
    if (IsSeparator(separators, text[at])) {
      ++at;
      continue;
    }
    size_t start = at;
    while (at < text.size() && !IsSeparator(separators, text[at]) &&
           !(range < ranges.size() && at == ranges[range].begin)) {
      ++at;
    }
    tokens.push_back({text.substr(start, at - start), kind_before(start), false});
  }
  return tokens;
}

int TokenAt(const std::vector<Token>& tokens, int n, std::string& out) {
  if (n < 0 || static_cast<size_t>(n) >= tokens.size()) {
    out.clear();
    return -1;
  }
  const Token& token = tokens[static_cast<size_t>(n)];
  out = token.text;
  return token.kind;
}

int GetToken(const char* separators, const CommandText& text, int n, std::string& out) {
  return TokenAt(SplitTokens(separators, text), n, out);
}

void MarkToken(TokenMarkTable& table, int n, const std::string& tag) {
  // A command marks at most ten tokens (eight options and two names).
  if (table.count >= kTokenMarkCapacity) return;
  table.records[table.count] = TokenMark{n, tag};
  ++table.count;
}

bool IsTokenMarked(const TokenMarkTable& table, int n) {
  for (uint16_t i = 0; i < table.count; ++i) {
    if (table.records[i].index == n) return true;
  }
  return false;
}

bool IsTagUsed(const TokenMarkTable& table, const std::string& tag) {
  for (uint16_t i = 0; i < table.count; ++i) {
    if (files::EqualsIgnoreCase(table.records[i].tag, tag)) return true;
  }
  return false;
}

int FindPlacementSuffix(const std::string& token, RunOptions& options) {
  if (options.with_messages && options.while_booting) return -1;
  const int index = core::PlacementIndexOfCode(token);
  if (index < 0) return -1;
  options.placement_index = index;
  return 0;
}

uint16_t PlacementWord(int placement_index) {
  if (placement_index < 0 || placement_index >= kPlacementCount) return 0;
  return core::kPlacements[static_cast<size_t>(placement_index)].word;
}

std::string AddDefaultExtension(const std::string& name, const std::string& extension) {
  std::string out = name;
  if (files::BaseName(name).find('.') != std::string::npos) {
    if (!out.empty() && out.back() == '.') out.pop_back();
  } else {
    out += extension;
  }
  return out;
}

std::string ProgramBaseName(const std::string& program_path) {
  std::string base = files::BaseName(program_path);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

bool OptionsCompatible(const RunOptions& options) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (!(options.*kOptionRoles[i].flag)) continue;
    for (int j = 0; j < kOptionCount; ++j) {
      if (i != j && options.*kOptionRoles[j].flag && !kCompatible[i][j]) return false;
    }
  }
  return true;
}

void ShowUsage(const std::string& program_path, bool banner_only) {
  const std::string base = ProgramBaseName(program_path);
  const char* name = base.c_str();
  const char* path = program_path.c_str();
  terminal::Print("%s Version " BIOSLOGO_VERSION_MAJOR_MINOR
                  "  Copyright (C) 2026 The bioslogo Authors\n",
                  name);
  if (banner_only) return;
  terminal::Print("Usage:%s [BIOSfile] [BmpFile] [/s][/f[<command1>]|/a[<command2>]]\n", name);
  terminal::Print("      %s [BIOSfile] [BmpFile] [/g]\n", name);
  terminal::Print("      %s [BIOSfile] [/d]\n", name);
  terminal::Print("Bmpfile must be Windows bitmap file (256 color).\n");
  terminal::Print("/f: Display logo only while booting. [Default]\n");
  terminal::Print("/a: Display logo and booting message.\n");
  terminal::Print("    <command1> define logo position:\n");
  terminal::Print("    0: center of the screen. [Default]  1: top left corner.\n");
  terminal::Print("    2: top right corner.                3: bottom right corner.\n");
  terminal::Print("    4: bottom left corner.\n");
  terminal::Print("    <command2> define logo position:\n");
  terminal::Print("    2: top right corner. [Default]      3: bottom right corner.\n");
  terminal::Print("/g: Get logo bitmap from BIOSfile.\n");
  terminal::Print("/d: Display Logo of BIOSfile.\n");
  terminal::Print("/s: Translate BmpFile color logo to gray logo.\n");
  terminal::Print("Examples:%s 256logo.bin myphoto.bmp\n", path);
  terminal::Print("         %s 256logo.bin myfirst.bmp /f2\n", path);
  terminal::Print("         %s 256logo.bin myfirst.bmp /a3\n", path);
  terminal::Print("         %s 256logo.bin myfirst.bmp /g\n", path);
  terminal::Print("         %s 256logo.bin /d", path);
}

namespace {

// --help, -h and --version as the whole command line: the usage text, or the banner and the
// licence, and the stop of the run with exit code 0.
RunStatus AnswerLoneRequest(int argc, char** argv, const std::string& program_path) {
  if (argc != 2 || argv[1] == nullptr) return {};
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    ShowUsage(program_path, false);
    return RunStop{0};
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    ShowUsage(program_path, true);
    terminal::Print("%s", BIOSLOGO_LICENCE_NOTICE);
    return RunStop{0};
  }
  return {};
}

// Every option token is consumed by its role, or the line is refused.
RunStatus SearchOptions(const std::vector<Token>& tokens, TokenMarkTable& marks,
                        RunOptions& options) {
  // A help request refuses the line whatever else it holds.
  for (int i = 0;; ++i) {
    std::string token;
    int kind = TokenAt(tokens, i, token);
    if (kind < 0) break;
    if (IsTokenMarked(marks, i) || !IsOptionToken(kind)) continue;
    if (token == "?" || files::EqualsIgnoreCase(token, "h")) {
      MarkToken(marks, i, kHelpTag);
      return Refuse(options.program_path);
    }
  }

  for (const OptionRole& role : kOptionRoles) {
    RunStatus searched;
    if (role.letter == 'a') {
      searched = SearchPlacementOption(role, kDefaultAIndex, tokens, marks, options);
    } else if (role.letter == 'f') {
      searched = SearchPlacementOption(role, kDefaultFIndex, tokens, marks, options);
    } else {
      SearchPlainOption(role, tokens, marks, options);
    }
    if (!searched) return searched;
  }

  // An option token that no role consumed: an unknown letter or suffix, or a repeat.
  for (int i = 0;; ++i) {
    std::string token;
    int kind = TokenAt(tokens, i, token);
    if (kind < 0) break;
    if (!IsTokenMarked(marks, i) && IsOptionToken(kind)) return Refuse(options.program_path);
  }
  return {};
}

}  // namespace

RunStep<RunOptions> ParseCommandLine(int argc, char** argv) {
  RunOptions options;
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) options.program_path = argv[0];
  if (argc < 2 || argv == nullptr) return Refuse(options.program_path);
  if (RunStatus answered = AnswerLoneRequest(argc, argv, options.program_path); !answered) {
    return answered.stop();
  }

  const std::vector<Token> tokens = SplitTokens(kTokenSeparators, ReadCommandText(argc, argv));
  TokenMarkTable marks;
  if (RunStatus searched = SearchOptions(tokens, marks, options); !searched) {
    return searched.stop();
  }
  if (!OptionsCompatible(options)) return Refuse(options.program_path);

  options.bios_name = TakeFileName(tokens, marks, ".BIN", kBiosFileTag);
  options.bmp_name = TakeFileName(tokens, marks, ".BMP", kBitmapFileTag);
  if (options.bios_name.empty() && options.bmp_name.empty()) {
    terminal::Print("You didn't indicate any file name option! \n");
    return Refuse(options.program_path);
  }

  // One file name and nothing else displays; /t displays with pauses.
  if (marks.count == 1 && !options.display) options.display = true;
  if (options.pause_mode) options.display = true;

  ShowUsage(options.program_path, true);
  return options;
}

}  // namespace bioslogo::classic
