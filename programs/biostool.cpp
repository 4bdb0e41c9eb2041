// SPDX-License-Identifier: GPL-3.0-or-later
// biostool: the modern face of bioslogo. Subcommands with GNU-style options; exit code 0 on
// success, 1 on failure (one line on standard error naming the file and the reason), 2 on a
// usage error (one line on standard error); --help and --version on standard output.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bioslogo_version.h"
#include "biostool/command.h"
#include "biostool/modern.h"
#include "biostool/usage_words.h"
#include "files/temp_files.h"
#include "terminal/console.h"

namespace {

// "the commands are insert, clear, ..." in the order of the help.
std::string CommandList(CLI::App& app) {
  std::string out = "the commands are ";
  bool first = true;
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    out += (first ? "" : ", ") + sub->get_name();
    first = false;
  }
  return out;
}

// The commands in the order of the help.
constexpr void (*kCommands[])(bioslogo::biostool::Context&) = {
    bioslogo::biostool::AddInsertCommand,  bioslogo::biostool::AddClearCommand,
    bioslogo::biostool::AddGetCommand,     bioslogo::biostool::AddShowCommand,
    bioslogo::biostool::AddInfoCommand,    bioslogo::biostool::AddWalkCommand,
    bioslogo::biostool::AddConvertCommand, bioslogo::biostool::AddPackCommand,
    bioslogo::biostool::AddUnpackCommand,  bioslogo::biostool::AddRenderCommand,
    bioslogo::biostool::AddViewCommand,    bioslogo::biostool::AddSampleCommand,
};

// A usage error before the parser: a missing command, an option or command biostool does
// not have, or a mistake in the command's own arguments; its exit code after the two lines.
std::optional<int> UsageError(CLI::App& app, bioslogo::biostool::Context& context, int argc,
                              char** argv) {
  if (argc <= 1)
    return bioslogo::biostool::UsageFailure("biostool",
                                            "a command is missing; " + CommandList(app));
  const std::string first = argv[1];
  if (first == "-h" || first == "--help" || first == "--version") return std::nullopt;
  if (first.size() > 1 && first[0] == '-') {
    return bioslogo::biostool::UsageFailure(
        "biostool", bioslogo::biostool::WithNearest(first + " is not an option of biostool", first,
                                                    {"--help", "--version"}));
  }
  bioslogo::biostool::Context::Command* named = context.Named(first);
  if (named == nullptr) {
    std::vector<std::string> names;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      names.push_back(sub->get_name());
    }
    const std::string what = first + " is not a biostool command";
    const std::string near = bioslogo::biostool::WithNearest(what, first, names);
    return bioslogo::biostool::UsageFailure("biostool",
                                            near != what ? near : what + "; " + CommandList(app));
  }
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (std::optional<std::string> error = named->words.FirstError(rest)) {
    return bioslogo::biostool::UsageFailure(named->words.path(), *error);
  }
  return std::nullopt;
}

int Main(int argc, char** argv) {
  namespace biostool = bioslogo::biostool;
  CLI::App app{"biostool: put a boot logo into a BIOS image, take it out, look inside.",
               "biostool"};
  biostool::UsePlainHelp(app);
  // CLI11 ends the version text with its own line end.
  std::string version = "biostool " BIOSLOGO_VERSION "\n" BIOSLOGO_LICENCE_NOTICE;
  version.pop_back();
  app.set_version_flag("--version", version, "show the version");
  app.require_subcommand(1);
  app.fallthrough(false);
  biostool::Context context(app);
  for (const auto add : kCommands) add(context);

  // The words before a command, and the command's own arguments, are looked at first.
  if (std::optional<int> usage = UsageError(app, context, argc, argv)) return *usage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError&) {
    // What the words above let through and the parser still refuses.
    std::vector<CLI::App*> chosen = app.get_subcommands();
    if (!chosen.empty()) {
      const std::string path = "biostool " + chosen.back()->get_name();
      return biostool::UsageFailure(path, "these arguments are not the command's; see its help");
    }
    return biostool::UsageFailure("biostool", "these arguments are not biostool's; see its help");
  }

  if (biostool::Context::Command* parsed = context.Parsed()) return static_cast<int>(parsed->run());
  return biostool::kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal that ends the run takes the temporary files away and gives the terminal back.
  bioslogo::files::InstallTempFileSignalCleanup(bioslogo::terminal::RestoreTerminalFromSignal);
  int code = Main(argc, argv);
  bioslogo::files::RemoveAllTempFiles();
  bioslogo::terminal::RestoreTerminal();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "biostool: standard output cannot be written: %s\n",
                 bioslogo::biostool::SystemReason(errno).c_str());
    code = 1;
  }
  return code;
}
