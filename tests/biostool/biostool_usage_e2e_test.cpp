// SPDX-License-Identifier: GPL-3.0-or-later
// biostool's usage errors, every one of every command tried once: one line in the tool's own
// words naming the option or argument and what it takes, then where to read more, exit code
// 2, nothing on standard output and no file touched. The help shows plain metavariables and
// none of the argument parser's words.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/biostool_fixture.h"
#include "support/test_support.h"

namespace bioslogo::testing {
namespace {

// Runs the biostool binary on small inputs and holds what it prints against expected text. The
// usage errors come from a table: each row gives the arguments and the two lines expected on
// standard error, and runs in a scratch directory of its own. The later tests look at the help, at
// one bitmap made with either spelling of an option, and at the manual page. For the manual,
// SynopsisWords reduces both the help and the page to plain word lists, so that their different
// markup does not count.
struct UsageCase {
  // The arguments without the program's name; an empty list runs biostool with nothing behind it.
  std::vector<std::string> args;
  std::string first_line;  // the whole first line of standard error, without its line end
  // For an error before a command is known this is just "biostool", otherwise the command stands
  // behind it, as in "biostool insert".
  std::string more;        // where the second line sends the user
};

TEST(BiostoolUsage, EveryUsageErrorInTheToolsOwnWords) {
  // Shared by the rows where no command can be suggested: frob is near to none, so the whole list
  // follows, while insrt gets "did you mean insert?" in its place.
  const std::string commands =
      "the commands are insert, clear, get, show, info, walk, convert, pack, unpack, render, "
      "view, sample";
  // The texts are compared to the letter, so a reworded message has to change here too. Some rows
  // pin finer rules: --colors 1 is reported under the spelling --colours, --output followed by
  // --quiet counts as an --output without its file name, and walk does not take --insert as short
  // for --insertion but only suggests it.
  const std::vector<UsageCase> cases = {
      // Before a command.
      {{}, "biostool: a command is missing; " + commands, "biostool"},
      {{"frob", "bios.bin"}, "biostool: frob is not a biostool command; " + commands, "biostool"},
      {{"insrt", "bios.bin", "logo.bmp"},
       "biostool: insrt is not a biostool command; did you mean insert?",
       "biostool"},
      {{"--bogus"}, "biostool: --bogus is not an option of biostool", "biostool"},
      {{"--versoin"},
       "biostool: --versoin is not an option of biostool; did you mean --version?",
       "biostool"},
      // insert
      {{"insert"},
       "biostool insert: IMAGE is missing; insert takes IMAGE PICTURE",
       "biostool insert"},
      {{"insert", "bios.bin"},
       "biostool insert: PICTURE is missing; insert takes IMAGE PICTURE",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "extra.bmp"},
       "biostool insert: extra.bmp is one argument too many; insert takes IMAGE PICTURE",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placement"},
       "biostool insert: --placement takes a placement code (f0-f4, f00-f41, a, a2, a3)",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placement="},
       "biostool insert: --placement takes a placement code (f0-f4, f00-f41, a, a2, a3)",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placement", "f12"},
       "biostool insert: --placement: f12 is not a placement code; the codes are f0-f4, f00-f41, "
       "a, a2, a3",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placement=a4"},
       "biostool insert: --placement: a4 is not a placement code; the codes are f0-f4, f00-f41, "
       "a, a2, a3",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placement", "f1", "--placement", "f2"},
       "biostool insert: --placement is given twice; it is taken once",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--output"},
       "biostool insert: --output takes a file name",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--output", "--quiet"},
       "biostool insert: --output takes a file name",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--gray=yes"},
       "biostool insert: --gray takes no value",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--quiet", "--quiet"},
       "biostool insert: --quiet is given twice; it is taken once",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--bogus"},
       "biostool insert: --bogus is not an option of insert",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--placment", "f1"},
       "biostool insert: --placment is not an option of insert; did you mean --placement?",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--grey"},
       "biostool insert: --grey is not an option of insert; did you mean --gray?",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "--colors", "1"},
       "biostool insert: --colours: 1 is not a number of colours; the table takes 2 to 256",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "-q"},
       "biostool insert: -q is not an option of insert; did you mean --quiet?",
       "biostool insert"},
      {{"insert", "bios.bin", "logo.bmp", "-quiet"},
       "biostool insert: -quiet is not an option of insert; did you mean --quiet?",
       "biostool insert"},
      // clear
      {{"clear"}, "biostool clear: IMAGE is missing; clear takes IMAGE", "biostool clear"},
      {{"clear", "bios.bin", "new.bin"},
       "biostool clear: new.bin is one argument too many; clear takes IMAGE",
       "biostool clear"},
      {{"clear", "bios.bin", "--output"},
       "biostool clear: --output takes a file name",
       "biostool clear"},
      {{"clear", "bios.bin", "--ouput", "new.bin"},
       "biostool clear: --ouput is not an option of clear; did you mean --output?",
       "biostool clear"},
      // get
      {{"get"}, "biostool get: IMAGE is missing; get takes IMAGE OUT", "biostool get"},
      {{"get", "with.bin"}, "biostool get: OUT is missing; get takes IMAGE OUT", "biostool get"},
      {{"get", "with.bin", "out.gif"},
       "biostool get: OUT: out.gif does not end in .bmp or .png",
       "biostool get"},
      {{"get", "with.bin", "out.bmp", "more.bmp"},
       "biostool get: more.bmp is one argument too many; get takes IMAGE OUT",
       "biostool get"},
      {{"get", "with.bin", "out.bmp", "--froce"},
       "biostool get: --froce is not an option of get; did you mean --force?",
       "biostool get"},
      // show
      {{"show"}, "biostool show: IMAGE is missing; show takes IMAGE...", "biostool show"},
      {{"show", "with.bin", "--all"},
       "biostool show: --all is not an option of show",
       "biostool show"},
      // info
      {{"info"}, "biostool info: IMAGE is missing; info takes IMAGE", "biostool info"},
      {{"info", "with.bin", "bios.bin"},
       "biostool info: bios.bin is one argument too many; info takes IMAGE",
       "biostool info"},
      {{"info", "with.bin", "--jsno"},
       "biostool info: --jsno is not an option of info; did you mean --json?",
       "biostool info"},
      // walk
      {{"walk"}, "biostool walk: IMAGE is missing; walk takes IMAGE", "biostool walk"},
      {{"walk", "bios.bin", "--json", "--insertion"},
       "biostool walk: --json and --insertion are not taken together",
       "biostool walk"},
      {{"walk", "bios.bin", "--insert"},
       "biostool walk: --insert is not an option of walk; did you mean --insertion?",
       "biostool walk"},
      // The inspection commands that keep their own argument lists.
      {{"pack", "in.bin"}, "biostool pack: pack takes INPUT MEMBER_FILE NAME", "biostool pack"},
      {{"unpack", "bios.bin", "0x1G", "out.bin"},
       "biostool unpack: unpack takes IMAGE OFFSET OUTPUT",
       "biostool unpack"},
      {{"render"}, "biostool render: render takes INPUT OUT.png [NAME]", "biostool render"},
      {{"view"}, "biostool view: view takes INPUT [NAME]", "biostool view"},
      {{"sample", "only.bin"}, "biostool sample: sample takes BIOS_OUT BMP_OUT", "biostool sample"},
  };
  for (const UsageCase& c : cases) {
    std::string command = "biostool";
    // The joined command serves the trace alone; the process gets the arguments as a list, so
    // blanks or empty arguments are not lost in it.
    for (const std::string& a : c.args) command += " " + a;
    SCOPED_TRACE(command);
    ScratchDir dir;
    // Several rows name files that are not written here, such as with.bin and in.bin. They still
    // expect the usage error, which holds only if the arguments are judged before a file is looked
    // for.
    WriteBytes(dir / "bios.bin", SampleImage());
    WriteBytes(dir / "logo.bmp", SampleBitmap());
    // Taken after the inputs are written and before the run, so that a new or missing name
    // afterwards is the tool's doing.
    const std::vector<std::string> before = dir.Entries();
    ProcessResult r = RunBiostool(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    // The whole of standard error is compared, so a third line fails as well. For clear without
    // arguments it is the line about IMAGE, then "Try 'biostool clear --help'."
    EXPECT_EQ(r.err, c.first_line + "\nTry '" + c.more + " --help'.\n");
    EXPECT_EQ(dir.Entries(), before);
    // The entries are names only; an image overwritten in place shows up in its bytes alone.
    EXPECT_TRUE(ReadBytes(dir / "bios.bin") == SampleImage());
  }
}

// Checks both ways: certain lines must stand in the help exactly, blanks of the columns included,
// and certain words must not occur anywhere in it.
TEST(BiostoolUsage, HelpShowsPlainMetavariables) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // lines the help holds, each whole
  };
  const std::vector<Case> cases = {
      {{"--help"},
       {"Usage: biostool [OPTIONS] COMMAND", "  -h,--help             show this help",
        "  --version             show the version"}},
      {{"insert", "--help"},
       {"Usage: biostool insert [OPTIONS] IMAGE PICTURE", "  IMAGE                 the BIOS image",
        "  --placement CODE      f0-f4, f00-f41, a, a2, a3 (default f0: centre)",
        "  --output FILE         write the new image here, IMAGE stays"}},
      {{"clear", "--help"},
       {"  --output FILE         write the new image here, IMAGE stays",
        "  --quiet               no line of what was done"}},
      {{"get", "--help"}, {"  OUT                   the picture to write: NAME.bmp or NAME.png"}},
      {{"convert", "--help"},
       {"  --colours,--colors N  colours of the table, 2 to 256 (default 256)",
        "  --placement CODE      f0-f4, f00-f41, a2, a3 (default f0; a2 and a3 imply "
        "--messages)"}},
  };
  for (const Case& c : cases) {
    // Uses the first argument as the label, so each row needs at least one.
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    ProcessResult r = RunBiostool(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // Split into lines so that an expected line has to match from end to end; searching the whole
    // text would also accept it as a part of a longer line.
    const std::vector<std::string> lines = LinesOf(r.out);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
    }
    for (const char* parser_word :
         {"TEXT", "REQUIRED", "INT", "CODE:CODE", "Positionals", "SUBCOMMAND", "Print this"}) {
      // A search for a part of the text, in the case given: INT would also be found inside a
      // longer word in capitals. CODE by itself is allowed, only the doubled CODE:CODE is not, and
      // COMMAND in the usage line does not contain SUBCOMMAND.
      EXPECT_EQ(r.out.find(parser_word), std::string::npos) << parser_word << "\n" << r.out;
    }
  }
}

// Both spellings of the colours option are taken, and give the same bitmap.
TEST(BiostoolUsage, ColoursAndColorsAreOneOption) {
  ScratchDir dir;
  WriteBytes(dir / "logo.bmp", SampleBitmap());
  ProcessResult british =
      RunBiostool({"convert", "logo.bmp", "a.bmp", "--colours", "16"}, dir.path());
  ProcessResult american =
      RunBiostool({"convert", "logo.bmp", "b.bmp", "--colors", "16"}, dir.path());
  // Both runs must have succeeded before their bitmaps are read; on failure the tool's own message
  // is shown.
  ASSERT_EQ(british.exit_code, 0) << british.err;
  ASSERT_EQ(american.exit_code, 0) << american.err;
  const Bytes a = ReadBytes(dir / "a.bmp");
  EXPECT_TRUE(a == ReadBytes(dir / "b.bmp"));
  // A bitmap file begins with a file header of 14 bytes and an info header of 40, together 54. The
  // check comes first because the next line reads inside them.
  ASSERT_GE(a.size(), 54u);
  // The count is a little-endian field of four bytes at 14 + 32 = 46. Its low byte is enough for
  // 16, but would be 0 for 256.
  EXPECT_EQ(a[46], 16);  // the colour table's count
  // The size follows from the layout: 54 bytes of headers, 16 table entries of 4 bytes and 320 x
  // 120 pixels of one byte, 54 + 64 + 38,400 = 38,518.
  EXPECT_EQ(british.out, "a.bmp: 320 x 120, 16 colours, 38,518 bytes\n");
}

// The arguments and long options of a synopsis or usage line, in the order they stand:
// "IMAGE", "[NAME]", "IMAGE...", "--force". A word that names an option's value is not an
// argument.
std::vector<std::string> SynopsisWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  // True while the next word would be the value of the option just read.
  bool after_option = false;
  for (std::string token; in >> token;) {
    // Needs two hyphens and a small letter, so a short option such as -h gives no word.
    const std::regex option("--[a-z][a-z-]*");
    bool has_option = false;
    // Searches inside the token instead of matching all of it: brackets and markup around an
    // option are passed over, and "--colours,--colors" gives two words.
    for (std::sregex_iterator m(token.begin(), token.end(), option), end; m != end; ++m) {
      words.push_back(m->str());
      has_option = true;
    }
    if (has_option) {
      // A closing bracket ends the option here: in "[--force] IMAGE" the next word is an argument,
      // but in "[--output FILE]" the token is "[--output" and FILE is its value.
      after_option = token.back() != ']';
      continue;
    }
    std::smatch argument;
    // Accepts the help's plain form and the manual's marked one, with underscores around the name
    // and a backslash before the opening bracket. The name is matched as short as possible, so
    // that a closing underscore and the three dots fall to the later groups: "_IMAGE_..." splits
    // into IMAGE and "...".
    if (!after_option &&
        std::regex_match(token, argument,
                         std::regex(R"((\\?\[)?_?([A-Z][A-Za-z_.]*?)_?(\])?(\.\.\.)?)"))) {
      // Rebuilds one common form without the markup: "\[_NAME_]" and "[NAME]" both become
      // "[NAME]", and the dots of a repeated argument are kept.
      const std::string name = argument[2].str() + argument[4].str();
      words.push_back(argument[1].length() > 0 ? "[" + name + "]" : name);
    }
    // An option takes one word at most, so after "--placement CODE" the next word counts again.
    // The branch for options leaves the loop body before this line, or its flag would be lost.
    after_option = false;
  }
  return words;
}

// Each command's section of the manual page opens with its synopsis: the arguments and
// every option that the command's help lists, no more.
TEST(BiostoolUsage, TheManualsSynopsisOfEachCommandIsItsHelp) {
  std::ifstream page(fs::path(BIOSLOGO_SOURCE_DIR) / "docs" / "biostool.1.scd");
  ASSERT_TRUE(page.good());
  std::map<std::string, std::string> synopsis;  // command: its section's first paragraph
  // The command whose synopsis is still awaited; empty before the first heading and again once the
  // synopsis is found.
  std::string section;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("## ", 0) == 0) {
      section = line.substr(3);
    } else if (!section.empty() && line.rfind("*biostool " + section + "*", 0) == 0) {
      // The 12 are the ten characters of "*biostool ", the closing star and the blank behind it,
      // so text must follow the star. For get the arguments start at 3 + 12 = 15. The lines up to
      // the next empty one are joined with blanks, which keeps the words at their ends apart.
      synopsis[section] = line.substr(section.size() + 12);
      while (std::getline(page, line) && !line.empty()) synopsis[section] += " " + line;
      // Without this a later line of the same section that starts with the command, such as an
      // example, would replace the synopsis.
      section.clear();
    }
  }
  ScratchDir dir;
  const std::string commands = RunBiostool({"--help"}, dir.path()).out;
  std::vector<std::string> names;
  for (const std::string& line : LinesOf(commands)) {
    std::smatch m;
    // A command's line has two blanks, a name in small letters and a description that starts with
    // one. Option lines start with a hyphen and do not match.
    if (std::regex_match(line, m, std::regex("  ([a-z]+) +[a-z].*"))) names.push_back(m[1]);
  }
  // Keeps the loop below from passing over an empty or shortened list. A command added to the tool
  // changes this number.
  ASSERT_EQ(names.size(), 12u) << commands;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Checked before the map is indexed below, because indexing a missing name would quietly add
    // an empty synopsis.
    ASSERT_EQ(synopsis.count(name), 1u) << "no synopsis in the section of " << name;
    const std::string help = RunBiostool({name, "--help"}, dir.path()).out;
    std::smatch usage;
    // The match refers into the help text, which is therefore kept in a variable that outlives it.
    ASSERT_TRUE(
        std::regex_search(help, usage, std::regex("Usage: biostool [a-z]+ \\[OPTIONS\\] ([^\n]*)")))
        << help;
    // The usage line supplies the arguments only, for insert IMAGE and PICTURE; the options are
    // added from their list below.
    std::vector<std::string> expected = SynopsisWords(usage[1].str());
    const size_t options = help.find("Options:");
    // Must hold before the text is cut there, since cutting at npos throws.
    ASSERT_NE(options, std::string::npos) << help;
    for (const std::string& line : LinesOf(help.substr(options))) {
      std::smatch m;
      // The group ends at the first blank, so it holds the option's names without the value's.
      // Lines that list no option are passed over, and --help is not expected in a synopsis.
      if (!std::regex_match(line, m, std::regex("  ([-a-z,]+).*")) || m[1] == "-h,--help") continue;
      for (const std::string& word :
           SynopsisWords(std::regex_replace(m[1].str(), std::regex(","), " ")))
        expected.push_back(word);
    }
    std::vector<std::string> written = SynopsisWords(synopsis[name]);
    // Order does not count, since the manual may list options differently from the help. Repeats
    // do: an option written twice in the manual makes the lists differ.
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected) << synopsis[name] << "\n" << help;
  }
}

}  // namespace
}  // namespace bioslogo::testing
