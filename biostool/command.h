// SPDX-License-Identifier: GPL-3.0-or-later
// How biostool's commands come to be: each command's file adds it to the run's commands with
// its arguments, its words (biostool/usage_words.h) and what runs it once the line names it.
#pragma once

#include <CLI/CLI.hpp>
#include <deque>
#include <functional>
#include <string>

#include "biostool/usage_words.h"

namespace bioslogo::biostool {

// What a command gives back, as biostool's exit code.
enum class Exit : int { kSuccess = 0, kFailure = 1, kUsage = 2 };

inline Exit ExitOf(bool failed) {
  return failed ? Exit::kFailure : Exit::kSuccess;
}

// The commands of one run of biostool, in the order of the help.
class Context {
 public:
  explicit Context(CLI::App& app) : app_(app) {}

  struct Command {
    CLI::App* app;
    CommandWords words;
    std::function<Exit()> run;
  };

  // A new command NAME, listed among the commands; `run` is called when the line names it.
  Command& Add(const char* name, const char* help, std::function<Exit()> run);

  // The command that the parsed line names, or nothing.
  Command* Parsed();
  // The command called `name`, or nothing.
  Command* Named(const std::string& name);

 private:
  CLI::App& app_;
  std::deque<Command> commands_;
};

constexpr char kFileTakes[] = "a file name";

// Each command's file adds it.
void AddInsertCommand(Context& context);
void AddClearCommand(Context& context);
void AddGetCommand(Context& context);
void AddShowCommand(Context& context);
void AddInfoCommand(Context& context);
void AddWalkCommand(Context& context);
void AddConvertCommand(Context& context);
void AddPackCommand(Context& context);
void AddUnpackCommand(Context& context);
void AddRenderCommand(Context& context);
void AddViewCommand(Context& context);
void AddSampleCommand(Context& context);

}  // namespace bioslogo::biostool
