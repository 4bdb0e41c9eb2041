// SPDX-License-Identifier: GPL-3.0-or-later
#include "biostool/command.h"

#include <utility>

namespace bioslogo::biostool {

// Registers each command with the CLI parser and keeps it in a deque, whose push_back leaves
// earlier references valid, so the Command& handed out here survives later additions.
Context::Command& Context::Add(const char* name, const char* help, std::function<Exit()> run) {
  CLI::App* command = app_.add_subcommand(name, help)->group("Commands");
  commands_.push_back(
      Command{command, CommandWords(command, std::string("biostool ") + name), std::move(run)});
  return commands_.back();
}

Context::Command* Context::Parsed() {
  // Only useful after app_ has parsed the line.
  for (Command& c : commands_) {
    if (c.app->parsed()) return &c;
  }
  return nullptr;
}

Context::Command* Context::Named(const std::string& name) {
  for (Command& c : commands_) {
    if (c.app->get_name() == name) return &c;
  }
  return nullptr;
}

}  // namespace bioslogo::biostool
