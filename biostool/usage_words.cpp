// SPDX-License-Identifier: GPL-3.0-or-later
#include "biostool/usage_words.h"

#include <algorithm>
#include <cstdio>

namespace bioslogo::biostool {
namespace {

// The number of one-letter changes (insert, delete, replace, swap of neighbours) from a to b.
size_t Distance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// The candidate nearest `word`, or empty when none is near enough to be meant.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_distance = 0;
  for (const std::string& c : candidates) {
    size_t distance = Distance(word, c);
    // A start of a name names it ("--col" for "--colours").
    if (word.size() >= 3 && c.compare(0, word.size(), word) == 0) distance = 1;
    if (best.empty() || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  const size_t allowed = std::max<size_t>(1, std::min<size_t>(3, word.size() / 3));
  return !best.empty() && best_distance <= allowed ? best : std::string();
}

bool IsHelp(const std::string& arg) {
  return arg == "-h" || arg == "--help";
}

// "-5" is a value, "-x" an option.
bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

std::string CommandName(const std::string& path) {
  const size_t blank = path.rfind(' ');
  return blank == std::string::npos ? path : path.substr(blank + 1);
}

class PlainFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional() || opt->get_expected_max() == 0) return "";
    return " " + (opt->get_option_text().empty() ? opt->get_type_name() : opt->get_option_text());
  }
};

}  // namespace

CommandWords::CommandWords(CLI::App* command, std::string path)
    : command_(command), path_(std::move(path)) {}

CLI::Option* CommandWords::Takes(CLI::Option* option, const std::string& metavar, std::string takes,
                                 ValueCheck check) {
  option->type_name(metavar);
  words_[option] = Words{std::move(takes), std::move(check)};
  return option;
}

const CLI::Option* CommandWords::OptionNamed(const std::string& long_name) const {
  for (const CLI::Option* option : command_->get_options()) {
    if (!option->get_positional() && option->check_lname(long_name)) return option;
  }
  return nullptr;
}

std::vector<std::string> CommandWords::LongNames() const {
  std::vector<std::string> names;
  for (const CLI::Option* option : command_->get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

std::optional<std::string> CommandWords::CheckValue(const CLI::Option* option,
                                                    const std::string& shown,
                                                    const std::string& value) const {
  auto found = words_.find(option);
  if (found == words_.end() || !found->second.check) return std::nullopt;
  std::string reason = found->second.check(value);
  if (reason.empty()) return std::nullopt;
  return shown + ": " + reason;
}

std::string CommandWords::Arguments() const {
  std::string out;
  for (const CLI::Option* option : command_->get_options()) {
    if (!option->get_positional()) continue;
    std::string name = option->get_name(true, false);
    if (option->get_items_expected_max() > 1) name += "...";
    if (!option->get_required()) name = "[" + name + "]";
    out += (out.empty() ? "" : " ") + name;
  }
  return out;
}

std::optional<std::string> CommandWords::FirstError(const std::vector<std::string>& args) const {
  // A help request is answered whatever else the line holds.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg)) return std::nullopt;
  }
  std::optional<std::string> mistake = FirstMistake(args);
  if (mistake && whole_line_) return CommandName(path_) + " takes " + Arguments();
  return mistake;
}

std::optional<std::string> CommandWords::MissingOrExcluded(
    const std::vector<const CLI::Option*>& given,
    const std::vector<const CLI::Option*>& positionals, const std::vector<size_t>& filled) const {
  const std::string command = CommandName(path_);
  for (const CLI::Option* option : given) {
    for (const CLI::Option* other : option->get_excludes()) {
      if (std::find(given.begin(), given.end(), other) != given.end()) {
        return "--" + option->get_lnames().front() + " and --" + other->get_lnames().front() +
               " are not taken together";
      }
    }
  }
  for (size_t p = 0; p < positionals.size(); ++p) {
    if (positionals[p]->get_required() && filled[p] == 0) {
      return positionals[p]->get_name(true, false) + " is missing; " + command + " takes " +
             Arguments();
    }
  }
  return std::nullopt;
}

std::optional<std::string> CommandWords::PositionalMistake(
    const std::string& arg, const std::vector<const CLI::Option*>& positionals,
    std::vector<size_t>& filled, size_t& slot) const {
  while (slot < positionals.size() &&
         filled[slot] >= static_cast<size_t>(positionals[slot]->get_items_expected_max())) {
    ++slot;
  }
  if (slot == positionals.size()) {
    return arg + " is one argument too many; " + CommandName(path_) + " takes " + Arguments();
  }
  const CLI::Option* option = positionals[slot];
  ++filled[slot];
  return CheckValue(option, option->get_name(true, false), arg);
}

std::optional<std::string> CommandWords::FirstMistake(const std::vector<std::string>& args) const {
  const std::string command = CommandName(path_);
  std::vector<const CLI::Option*> positionals;
  for (const CLI::Option* option : command_->get_options()) {
    if (option->get_positional()) positionals.push_back(option);
  }
  std::vector<size_t> filled(positionals.size(), 0);
  size_t slot = 0;
  std::vector<const CLI::Option*> given;
  bool only_names = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!only_names && arg == "--") {
      only_names = true;
      continue;
    }
    if (only_names || !LooksLikeOption(arg)) {
      if (auto bad = PositionalMistake(arg, positionals, filled, slot)) return bad;
      continue;
    }
    if (arg.compare(0, 2, "--") != 0) {
      std::string letters = arg.substr(1);
      return WithNearest(arg + " is not an option of " + command, "--" + letters, LongNames());
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = OptionNamed(name.substr(2));
    if (option == nullptr) {
      return WithNearest(name + " is not an option of " + command, name, LongNames());
    }
    const std::string shown = "--" + option->get_lnames().front();
    if (std::find(given.begin(), given.end(), option) != given.end()) {
      return shown + " is given twice; it is taken once";
    }
    given.push_back(option);
    if (option->get_expected_max() == 0) {
      if (equals != std::string::npos) return shown + " takes no value";
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && !LooksLikeOption(args[i + 1]) && args[i + 1] != "--") {
      value = args[++i];
    }
    if (value.empty()) {
      auto found = words_.find(option);
      const std::string takes =
          found == words_.end() ? option->get_type_name() : found->second.takes;
      return shown + " takes " + takes;
    }
    if (auto bad = CheckValue(option, shown, value)) return bad;
  }
  return MissingOrExcluded(given, positionals, filled);
}

int UsageFailure(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", path.c_str(), what.c_str(), path.c_str());
  return kUsageExit;
}

std::string WithNearest(std::string what, const std::string& word,
                        const std::vector<std::string>& candidates) {
  const std::string near = Nearest(word, candidates);
  if (!near.empty()) what += "; did you mean " + near + "?";
  return what;
}

std::shared_ptr<CLI::Formatter> PlainHelp() {
  auto formatter = std::make_shared<PlainFormatter>();
  formatter->label("Positionals", "Arguments");
  formatter->label("SUBCOMMAND", "COMMAND");
  formatter->column_width(24);
  return formatter;
}

void UsePlainHelp(CLI::App& app) {
  app.formatter(PlainHelp());
  app.set_help_flag("-h,--help", "show this help");
}

}  // namespace bioslogo::biostool
