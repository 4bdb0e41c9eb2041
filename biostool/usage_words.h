// SPDX-License-Identifier: GPL-3.0-or-later
// biostool's usage errors in its own words. The arguments of a command are looked at here
// before the argument parser sees them, so that a mistake is told as one line naming the
// option and what it takes ("--placement: f12 is not a placement code; the codes are f0-f4,
// f00-f41, a, a2, a3"), followed by "Try 'biostool insert --help'." and exit code 2. The help
// text shows plain metavariables (CODE, N, FILE) and no words of the parser.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bioslogo::biostool {

constexpr int kUsageExit = 2;

// What an option's value must be: empty when the value is good, otherwise the reason
// ("f12 is not a placement code; the codes are f0-f4, f00-f41, a, a2, a3").
using ValueCheck = std::function<std::string(const std::string&)>;

// The words of one command: what each of its options and arguments takes.
class CommandWords {
 public:
  // `path` names the command as the user types it ("biostool insert").
  CommandWords(CLI::App* command, std::string path);

  // An option or argument that takes a value: `metavar` stands in the help ("CODE"),
  // `takes` in the error when the value is missing ("a placement code (f0-f4, ...)"), and
  // `check` decides whether a value given is one.
  CLI::Option* Takes(CLI::Option* option, const std::string& metavar, std::string takes,
                     ValueCheck check = {});

  // The first usage error of `args` (the words after the command's name) in words, or
  // nothing when the parser may have them. A help request is never an error.
  std::optional<std::string> FirstError(const std::vector<std::string>& args) const;

  // "IMAGE PICTURE": the arguments the command takes, as its help's usage line shows them.
  std::string Arguments() const;

  // Every mistake is told as the one line "COMMAND takes ARGUMENTS", for the commands that
  // look inside images and members.
  void TellTheWholeLine() { whole_line_ = true; }

  const std::string& path() const { return path_; }

 private:
  struct Words {
    std::string takes;
    ValueCheck check;
  };
  const CLI::Option* OptionNamed(const std::string& long_name) const;
  std::vector<std::string> LongNames() const;
  std::optional<std::string> FirstMistake(const std::vector<std::string>& args) const;
  // `arg` as the argument of the next free place (`slot`, `filled` are moved on).
  std::optional<std::string> PositionalMistake(const std::string& arg,
                                               const std::vector<const CLI::Option*>& positionals,
                                               std::vector<size_t>& filled, size_t& slot) const;
  // After the arguments: a required one missing, or two options given that exclude each other.
  std::optional<std::string> MissingOrExcluded(const std::vector<const CLI::Option*>& given,
                                               const std::vector<const CLI::Option*>& positionals,
                                               const std::vector<size_t>& filled) const;
  std::optional<std::string> CheckValue(const CLI::Option* option, const std::string& shown,
                                        const std::string& value) const;

  CLI::App* command_;
  std::string path_;
  std::map<const CLI::Option*, Words> words_;
  bool whole_line_ = false;
};

// The two lines of a usage error on standard error, "PATH: what" and "Try 'PATH --help'.";
// gives the exit code of a usage error.
int UsageFailure(const std::string& path, const std::string& what);

// `what` with ", did you mean NEAR?" when one of `candidates` is near `word` (a few letters
// changed, or the word a start of it).
std::string WithNearest(std::string what, const std::string& word,
                        const std::vector<std::string>& candidates);

// The help layout of biostool's commands: plain metavariables, no words of the parser.
std::shared_ptr<CLI::Formatter> PlainHelp();

// The help flag, the labels and the layout on `app`; its subcommands inherit them.
void UsePlainHelp(CLI::App& app);

}  // namespace bioslogo::biostool
