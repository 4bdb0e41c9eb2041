// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classic/command_line.h"
#include "classic/options.h"
#include "files/file_util.h"
#include "support/picture_test_bitmaps.h"
#include "support/test_support.h"

namespace bioslogo {
namespace {

using testing::Capture;
using testing::Captured;
using testing::ScratchDir;

// Compared as a whole with the captured output in ExpectAccepted, so an accepted line must print
// these bytes and nothing more, the final newline included.
const char kBanner[] = "bioslogo Version 2.0  Copyright (C) 2026 The bioslogo Authors\n";

// An argument vector with argv[0] "bioslogo" that lives as long as the record.
struct Argv {
  // The pointers are taken only once storage is complete: a later insertion could move the
  // strings, short ones with their characters, and leave the pointers dangling. For the same
  // reason storage must not change afterwards.
  explicit Argv(const std::vector<std::string>& args) : storage{"bioslogo"} {
    storage.insert(storage.end(), args.begin(), args.end());
    for (std::string& s : storage) pointers.push_back(s.data());
    // The C convention argv[argc] == nullptr. argc() counts storage and so leaves this extra entry
    // out.
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

// Takes the same two steps for every case: the arguments become one command text, which is then
// cut at the separators. The Argv ends with this call, so the returned tokens must not depend on
// its strings.
std::vector<Token> TokensOf(const std::vector<std::string>& args) {
  Argv a(args);
  return SplitTokens(kTokenSeparators, ReadCommandText(a.argc(), a.argv()));
}

// Puts each text in brackets so that blanks, tabs and line breaks inside a token show, then adds
// its kind. {"new/f2"} gives "[new]0[f2]/".
std::string Describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    out += "[" + t.text + "]";
    // Kind 0 is written as the digit '0', since the character with value 0 would put an invisible
    // NUL into the string.
    out += t.kind == 0 ? "0" : std::string(1, static_cast<char>(t.kind));
  }
  return out;
}

struct TokenCase {
  std::vector<std::string> args;
  std::string expected;  // [text] then the kind: 0, '/' or ' '
};

// The arguments act as one text joined by blanks, and a token's kind is the last separator before
// it: "new", "/", "f2" reads as "new / f2", so f2 has kind ' ', while "//b" gives b the kind '/'.
// A first token with nothing but blanks before it has kind 0. A carriage return or line feed ends
// the text, so "b\nc", "d" leaves just b. The first "--" protects what follows from these rules; a
// second one is an ordinary name, and an empty argument gives no token.
TEST(CommandTokens, KindsSeparatorsCutsAndProtectedArguments) {
  const TokenCase cases[] = {
      {{"bios.bin", "logo.bmp", "/s/n/f3"}, "[bios.bin]0[logo.bmp] [s]/[n]/[f3]/"},
      {{"new/f2"}, "[new]0[f2]/"},
      {{"new", "/", "f2"}, "[new]0[f2] "},
      {{"  a   //b  "}, "[a]0[b]/"},
      {{"/", "/d"}, "[d]/"},
      {{"\tx", "/d"}, "[\tx]0[d]/"},
      {{"a", "b\nc", "d"}, "[a]0[b] "},
      {{"a\r", "b"}, "[a]0"},
      {{"", "a", ""}, "[a]0"},
      {{"/d", "--", "x/y z", "--", " "}, "[d]/[x/y z] [--] [ ] "},
      {{"--", "/d"}, "[/d]0"},
      {{"--", "a\nb", "c"}, "[a\nb]0[c] "},
      {{"--", "", "x"}, "[x]0"},
      {{}, ""},
  };
  for (const TokenCase& c : cases) {
    std::vector<Token> tokens = TokensOf(c.args);
    std::string got = Describe(tokens);
    EXPECT_EQ(got, c.expected) << "first argument: " << (c.args.empty() ? "" : c.args[0]);
  }
}

// The numbers are asked for out of order to show that a call does not depend on the one before,
// and the final comparison shows that the text is not used up or altered. A number outside the
// range, below or above, answers -1.
TEST(CommandTokens, GetTokenAnswersAnyNumberInAnyOrder) {
  Argv a({"a/b", "c"});
  CommandText text = ReadCommandText(a.argc(), a.argv());
  const std::string before = text.text;
  std::string out = "junk";
  EXPECT_EQ(GetToken(kTokenSeparators, text, 2, out), ' ');
  EXPECT_EQ(out, "c");
  EXPECT_EQ(GetToken(kTokenSeparators, text, 0, out), 0);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(GetToken(kTokenSeparators, text, 1, out), '/');
  EXPECT_EQ(out, "b");
  EXPECT_EQ(GetToken(kTokenSeparators, text, 3, out), -1);
  EXPECT_EQ(out, "");
  // Filled again because the call before left it empty; otherwise the next check could not tell a
  // cleared string from an untouched one.
  out = "junk";
  EXPECT_EQ(GetToken(kTokenSeparators, text, -1, out), -1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(GetToken(kTokenSeparators, text, 2, out), ' ');
  EXPECT_EQ(text.text, before);
}

// Every token as Describe shows it, an as-written token followed by '='.
std::string DescribeAsWritten(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) out += Describe({t}) + (t.as_written ? "=" : "");
  return out;
}

// The same spelling gives different tokens depending on what is on the disk: "my bios.bin" exists
// and stays whole, "my bios.bmp" does not and splits at the blank. A name after "--" counts as
// written even though no such file exists.
TEST(CommandTokens, ExistingFileIsOneTokenTakenAsWritten) {
  ScratchDir dir;
  testing::fs::create_directory(dir / "sub dir");
  testing::WriteBytes(dir / "my bios.bin", {1});
  testing::WriteBytes(dir / "x", {2});
  testing::WriteBytes(dir / "sub dir" / "a b", {3});
  // The cases use relative names, which are looked up from the current directory. Declared after
  // dir, this object is destroyed before the directory is.
  testing::WorkingDirectory in_dir(dir.path());
  const TokenCase cases[] = {
      {{"my bios.bin", "/c"}, "[my bios.bin]0=[c]/"},
      {{"/d", "my bios.bin"}, "[d]/[my bios.bin] ="},
      {{"x", "logo"}, "[x]0=[logo] "},
      {{"sub dir/a b", "/d"}, "[sub dir/a b]0=[d]/"},
      // A directory or a name that is no file follows the text rules.
      {{"sub dir", "/d"}, "[sub]0[dir] [d]/"},
      {{"my bios.bmp", "/c"}, "[my]0[bios.bmp] [c]/"},
      {{"--", "new name"}, "[new name]0="},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(DescribeAsWritten(TokensOf(c.args)), c.expected) << c.args[0];
  }
}

TEST(CommandTokens, ExistingFileWithSlashIsOnePositionalToken) {
  ScratchDir dir;
  testing::fs::create_directory(dir / "roms");
  testing::WriteBytes(dir / "roms" / "a b.bin", {1});
  const std::string file = (dir / "roms" / "a b.bin").string();
  const std::string folder = (dir / "roms").string();
  const std::string missing = (dir / "roms" / "none.bin").string();

  EXPECT_EQ(Describe(TokensOf({"/d", file})), "[d]/[" + file + "] ");
  EXPECT_EQ(Describe(TokensOf({file, "/d"})), "[" + file + "]0[d]/");
  // A directory or a missing file follows the text rules: its '/' start options.
  for (const std::string& split : {folder, missing}) {
    std::vector<Token> tokens = TokensOf({split});
    // Ends the test here on an empty list, because tokens[0] and back() below need an element.
    ASSERT_GT(tokens.size(), 1u) << split;
    EXPECT_EQ(tokens[0].kind, '/') << split;
    EXPECT_EQ(tokens.back().text, split.substr(split.rfind('/') + 1)) << split;
  }
}

struct CompletionCase {
  std::string name;
  std::string extension;
  std::string expected;
};

// The last component starts after the last '/', '\\' or ':', so the dot in "dir.x\\bios" does not
// count and .BIN is added. A trailing dot means "no extension": it is removed and nothing is
// added, so "bios." becomes "bios". Wildcards are treated like other characters.
TEST(FileNameCompletion, ExtensionOnlyWhenTheLastComponentHasNoDot) {
  const CompletionCase cases[] = {
      {"bios", ".BIN", "bios.BIN"},
      {"bmp", ".BMP", "bmp.BMP"},
      {"bios.", ".BIN", "bios"},
      {"bios.bin", ".BIN", "bios.bin"},
      {"x.bin.", ".BIN", "x.bin"},
      {"dir.x\\bios", ".BIN", "dir.x\\bios.BIN"},
      {"c.d:bios", ".BIN", "c.d:bios.BIN"},
      {"roms/x", ".BIN", "roms/x.BIN"},
      {"roms.d/x", ".BMP", "roms.d/x.BMP"},
      {"roms/x.rom", ".BIN", "roms/x.rom"},
      {"*", ".BIN", "*.BIN"},
      {"*.*", ".BIN", "*.*"},
  };
  for (const CompletionCase& c : cases) {
    EXPECT_EQ(AddDefaultExtension(c.name, c.extension), c.expected) << c.name;
  }
}

// Only the part from the last dot on is removed, so "x.y.z" gives "x.y". An empty path gives an
// empty name.
TEST(ProgramName, LastComponentWithoutExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"bioslogo", "bioslogo"},
      {"/usr/local/bin/bioslogo", "bioslogo"},
      {"C:\\TOOLS\\BIOSLOGO.EXE", "BIOSLOGO"},
      {"A:LOGO.EXE", "LOGO"},
      {"./build.d/x.y.z", "x.y"},
      {"", ""},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(ProgramBaseName(path), base) << path;
}

struct SuffixCase {
  const char* suffix;
  int index;
  // The digits are hexadecimal places, with a single digit in the higher one: f2 is 0x0020 and f21
  // is 0x0021. The letter a adds 0x0100, so a3 is 0x0130. f1 and f10 share 0x0010, which is why
  // the index and not the code tells suffixes apart.
  uint16_t code;
};

TEST(PlacementSuffix, EverySuffixInAnyCase) {
  const SuffixCase cases[] = {
      {"f0", 0, 0x0000},   {"f1", 1, 0x0010},   {"f2", 2, 0x0020},   {"f3", 3, 0x0030},
      {"f4", 4, 0x0040},   {"f00", 5, 0x0000},  {"f01", 6, 0x0001},  {"f10", 7, 0x0010},
      {"f11", 8, 0x0011},  {"f20", 9, 0x0020},  {"f21", 10, 0x0021}, {"f30", 11, 0x0030},
      {"f31", 12, 0x0031}, {"f40", 13, 0x0040}, {"f41", 14, 0x0041}, {"a2", 15, 0x0120},
      {"a3", 16, 0x0130},
  };
  for (const SuffixCase& c : cases) {
    for (std::string token : {std::string(c.suffix), files::ToUpperAscii(c.suffix)}) {
      RunOptions options;
      // A value no suffix has, so the index checked below must have been written by the call.
      options.placement_index = -5;
      EXPECT_EQ(FindPlacementSuffix(token, options), 0) << token;
      EXPECT_EQ(options.placement_index, c.index) << token;
      EXPECT_EQ(PlacementWord(options.placement_index), c.code) << token;
    }
  }
  // The whole token has to match: "f12" is not accepted for its beginning "f1". A failed search
  // keeps the index set before.
  for (const char* bad : {"f5", "f12", "a1", "ax", "a", "f", "f000", "a20", ""}) {
    RunOptions options;
    options.placement_index = 3;
    EXPECT_EQ(FindPlacementSuffix(bad, options), -1) << bad;
    EXPECT_EQ(options.placement_index, 3) << bad;
  }
  // With both flags set even the known suffix f2 is refused, and its index 2 is not taken over.
  RunOptions both;
  both.with_messages = both.while_booting = true;
  EXPECT_EQ(FindPlacementSuffix("f2", both), -1);
  EXPECT_EQ(both.placement_index, 0);
  // The nearest values outside the table on either side give the word 0 instead of reading past
  // its ends.
  EXPECT_EQ(PlacementWord(-1), 0);
  EXPECT_EQ(PlacementWord(kPlacementCount), 0);
}

TEST(TokenMarks, NumbersAndCaseBlindTags) {
  TokenMarkTable table;
  // Token number 0 is a valid mark, so an empty table must not report it as marked.
  EXPECT_FALSE(IsTokenMarked(table, 0));
  MarkToken(table, 3, "notisd");
  MarkToken(table, 0, "srcfile");
  EXPECT_EQ(table.count, 2);
  EXPECT_TRUE(IsTokenMarked(table, 3));
  EXPECT_TRUE(IsTokenMarked(table, 0));
  EXPECT_FALSE(IsTokenMarked(table, 1));
  EXPECT_TRUE(IsTagUsed(table, "NotIsD"));
  EXPECT_FALSE(IsTagUsed(table, "notisg"));
  // Two marks are already in the table; these 20 more run past its capacity, and the count has to
  // stop there.
  for (int i = 0; i < 20; ++i) MarkToken(table, 10 + i, "x");
  EXPECT_EQ(table.count, kTokenMarkCapacity);
}

struct AcceptedCase {
  std::vector<std::string> args;
  std::string flags;  // the letters given, in the order n c d g a f t s
  std::string bios_name;
  std::string bmp_name;
  int placement_index;
};

// The order is that of the list, not of the command line: "/s/n/f3" gives "nfs".
std::string FlagsOf(const RunOptions& o) {
  std::string s;
  const std::pair<bool, char> flags[] = {
      {o.accept_unsigned, 'n'}, {o.clear, 'c'},         {o.display, 'd'},    {o.get, 'g'},
      {o.with_messages, 'a'},   {o.while_booting, 'f'}, {o.pause_mode, 't'}, {o.gray, 's'}};
  for (const auto& [given, letter] : flags) {
    if (given) s += letter;
  }
  return s;
}

// Runs the parser as the program does, with OrEndRun turning a refusal into the end of the run,
// which Capture reports as an exit code. The options leave through the reference because Capture
// returns only what the run printed and how it ended.
void ExpectAccepted(const AcceptedCase& c) {
  std::string line;
  for (const std::string& a : c.args) line += "{" + a + "}";
  Argv a(c.args);
  RunOptions options;
  Captured out = Capture([&] { options = OrEndRun(ParseCommandLine(a.argc(), a.argv())); });
  EXPECT_FALSE(out.exit_code.has_value()) << line;
  EXPECT_EQ(out.out, kBanner) << line;
  EXPECT_EQ(FlagsOf(options), c.flags) << line;
  EXPECT_EQ(options.bios_name, c.bios_name) << line;
  EXPECT_EQ(options.bmp_name, c.bmp_name) << line;
  EXPECT_EQ(options.placement_index, c.placement_index) << line;
  EXPECT_EQ(options.program_path, "bioslogo") << line;
}

// Several flags appear without being given: a BIOS name alone means d, and /t alone gives "dt",
// but /n alone adds no d. A bare /a takes index 15, the one of a2, and a bare /f takes 0. In "new
// / f2" the blank after the slash makes f2 the bitmap name, completed to f2.BMP. A third name is
// ignored.
TEST(ParseCommandLine, AcceptedLines) {
  const AcceptedCase cases[] = {
      {{"bios.bin"}, "d", "bios.bin", "", 0},
      {{"bios.bin", "logo.bmp"}, "", "bios.bin", "logo.bmp", 0},
      {{"bios.bin", "logo.bmp", "/a"}, "a", "bios.bin", "logo.bmp", 15},
      {{"bios.bin", "logo.bmp", "/f41"}, "f", "bios.bin", "logo.bmp", 14},
      {{"bios.bin", "logo.bmp", "/F2"}, "f", "bios.bin", "logo.bmp", 2},
      {{"bios.bin", "logo.bmp", "/A3"}, "a", "bios.bin", "logo.bmp", 16},
      {{"bios.bin", "logo.bmp", "/f"}, "f", "bios.bin", "logo.bmp", 0},
      {{"bios.bin logo.bmp /a3"}, "a", "bios.bin", "logo.bmp", 16},
      {{"bios.bin", "logo.bmp", "/s/n/f3"}, "nfs", "bios.bin", "logo.bmp", 3},
      {{"/S", "/N", "bios.bin", "/a", "logo.bmp"}, "nas", "bios.bin", "logo.bmp", 15},
      {{"new/f2"}, "f", "new.BIN", "", 2},
      {{"new", "/", "f2"}, "", "new.BIN", "f2.BMP", 0},
      {{"bios", "bmp"}, "", "bios.BIN", "bmp.BMP", 0},
      {{"bios."}, "d", "bios", "", 0},
      {{"dir.x\\bios"}, "d", "dir.x\\bios.BIN", "", 0},
      {{"*"}, "d", "*.BIN", "", 0},
      {{"bios.bin", "logo.bmp", "extra.txt"}, "", "bios.bin", "logo.bmp", 0},
      {{"bios.bin", "/t"}, "dt", "bios.bin", "", 0},
      {{"bios.bin", "/d", "/t"}, "dt", "bios.bin", "", 0},
      {{"/D", "bios.bin"}, "d", "bios.bin", "", 0},
      {{"bios.bin", "logo.bmp", "/g"}, "g", "bios.bin", "logo.bmp", 0},
      {{"/c", "bios.bin"}, "c", "bios.bin", "", 0},
      {{"bios.bin", "/n"}, "n", "bios.bin", "", 0},
      // Names after "--" are taken as written: no default extension.
      {{"/g", "--", "x/y", "z w"}, "g", "x/y", "z w", 0},
      {{"--", "/d"}, "d", "/d", "", 0},
      {{"/d", "--", "*"}, "d", "*", "", 0},
  };
  for (const AcceptedCase& c : cases) ExpectAccepted(c);
}

// An existing file is one name taken as written: its slashes and blanks stay, and it gets
// no default extension.
TEST(ParseCommandLine, ExistingPathsWithSlashesAreNames) {
  ScratchDir dir;
  testing::fs::create_directory(dir / "roms");
  testing::WriteBytes(dir / "roms" / "a.bin", {1});
  testing::WriteBytes(dir / "roms" / "x", {2});
  // The trailing dot would be removed if the default extension rule were applied, so this name
  // shows that the rule is skipped, as the bare "x" does.
  testing::WriteBytes(dir / "roms" / "my bios.", {3});
  testing::WriteBytes(dir / "logo.bmp", {4});
  testing::WriteBytes(dir / "my logo", {5});
  const std::string bios = (dir / "roms" / "a.bin").string();
  const std::string bare = (dir / "roms" / "x").string();
  const std::string blank = (dir / "roms" / "my bios.").string();
  const std::string logo = (dir / "logo.bmp").string();
  const std::string bare_logo = (dir / "my logo").string();
  const AcceptedCase cases[] = {
      {{bios}, "d", bios, "", 0},
      {{bios, logo, "/a3"}, "a", bios, logo, 16},
      {{bare, "/g", logo}, "g", bare, logo, 0},
      {{blank, bare_logo}, "", blank, bare_logo, 0},
      {{"/c", blank}, "c", blank, "", 0},
  };
  for (const AcceptedCase& c : cases) ExpectAccepted(c);

  // A path that names no file is split at its slashes and refused.
  Argv missing({(dir / "roms" / "b.bin").string()});
  // The refusal must pass through OrEndRun inside Capture, which turns the end of the run into a
  // code the test can check.
  Captured out = Capture([&] { OrEndRun(ParseCommandLine(missing.argc(), missing.argv())); });
  EXPECT_EQ(out.exit_code, 1);
}

}  // namespace
}  // namespace bioslogo
