// biostool: the modern face of bioslogo. Subcommands with GNU-style options; exit code 0 on
// success, 1 on failure (one line on standard error naming the file and the reason), 2 on a
// usage error (one line on standard error); --help and --version on standard output.
#include "tools/biostool.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "bioslogo_version.h"
#include "core/placement.h"
#include "tools/modern.h"
#include "tools/usage_words.h"

namespace {

using bioslogo::tools::InsertArgs;

// The older inspection commands keep their own argument lists.
struct LegacyCommand {
  const char* name;
  // Serves twice: as the help text of the command's ARGS, and in the failure line, as in "pack
  // takes INPUT MEMBER_FILE NAME".
  const char* usage;
  const char* help;
  // Gets the arguments alone, so argv[0] is the first one and not a program name. A result of -1
  // means that the arguments are wrong; RunLegacy turns it into a usage failure, and other values
  // become the exit code.
  int (*run)(int, char**, bool force);
  bool writes;  // takes --force: it writes a file and keeps an existing one without it
};

// Gives BiostoolView the signature that the table needs; `force` has no use here, and the table's
// `writes` is false, so view gets no --force.
int View(int argc, char** argv, bool /*force*/) {
  return bioslogo::BiostoolView(argc, argv);
}

// The order here is the order in the help, and an entry's index also selects its slot in
// `legacy_args` and `legacy_force` in Main.
const LegacyCommand kLegacy[] = {
    {"pack", "INPUT MEMBER_FILE NAME", "pack INPUT into a one-member LZH file",
     bioslogo::BiostoolPack, true},
    {"unpack", "IMAGE OFFSET OUTPUT", "decode the member at OFFSET of IMAGE",
     bioslogo::BiostoolUnpack, true},
    {"render", "LOGO_DATA OUT.png [NAME]", "draw logo data as the screen shows it, into a PNG",
     bioslogo::BiostoolRender, true},
    {"view", "LOGO_DATA [NAME]", "show logo data in the terminal", View, false},
    {"sample", "BIOS_OUT BMP_OUT", "make the sample BIOS image and bitmap",
     bioslogo::BiostoolSample, true},
};

// `args` is a copy because the commands take mutable char pointers; these point into its strings,
// which live until the command returns. The null at the end is not counted: three arguments give
// argc 3 and a vector of four pointers.
int RunLegacy(const LegacyCommand& command, std::vector<std::string> args, bool force) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int code = command.run(static_cast<int>(args.size()), argv.data(), force);
  if (code == -1) {
    return bioslogo::tools::UsageFailure(std::string("biostool ") + command.name,
                                         std::string(command.name) + " takes " + command.usage);
  }
  return code;
}

bool EndsWithIgnoreCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // The size test comes first, since the subtraction would wrap around for a text shorter than the
  // suffix. With "logo.BMP" and ".bmp", the comparison starts at 8 - 4 = 4 and ignores case, so it
  // holds.
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// A check answers with an empty string when the value is good, else with the reason. This one is
// handed to the option's words in Main, so a bad code can be reported before any command runs.
std::string PlacementCheck(const std::string& code) {
  return bioslogo::app::PlacementFromCode(code)
             ? std::string()
             : code + " is not a placement code; the codes are f0-f4, f00-f41, a, a2, a3";
}

// Follows the same rule as PlacementCheck: "logo.PNG" gives an empty string, "logo.jpg" gives the
// reason. Main calls it itself after parsing, because --raw lifts the rule.
std::string PictureNameCheck(const std::string& name) {
  return EndsWithIgnoreCase(name, ".bmp") || EndsWithIgnoreCase(name, ".png")
             ? std::string()
             : name + " does not end in .bmp or .png";
}

constexpr char kPlacementTakes[] = "a placement code (f0-f4, f00-f41, a, a2, a3)";
constexpr char kFileTakes[] = "a file name";

// "the commands are insert, clear, ..." in the order of the help.
std::string CommandList(CLI::App& app) {
  std::string out = "the commands are ";
  bool first = true;
  // The filter that accepts everything is needed: with a filter CLI11 returns the declared
  // subcommands, without one only those that the parse has met, and this runs before the parse.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    out += (first ? "" : ", ") + sub->get_name();
    first = false;
  }
  return out;
}

// The placements for `insert --help`, each once, in two groups: the logo alone, and the logo
// with the boot messages. The page's placement list uses the same groups and words.
std::string PlacementHelp() {
  std::string alone, messages;
  for (const bioslogo::app::PlacementChoice& c : bioslogo::app::DistinctPlacements()) {
    std::string line = "  " + std::string(c.code);
    // Pads the code to a column of eight: "  f0" gets four blanks and "  f41" three, so the
    // descriptions line up. A code of more than six characters would be cut.
    line.resize(8, ' ');
    line += std::string(c.description) + "\n";
    (bioslogo::core::IsWithBootMessages(c.word) ? messages : alone) += line;
  }
  return "Placements (--placement CODE):\n The logo alone, while the machine boots:\n" + alone +
         " The logo with the boot messages:\n" + messages;
}

int Main(int argc, char** argv) {
  namespace tools = bioslogo::tools;
  CLI::App app{"biostool: put a boot logo into a BIOS image, take it out, look inside.",
               "biostool"};
  tools::UsePlainHelp(app);
  // CLI11 ends the version text with its own line end.
  std::string version = "biostool " BIOSLOGO_VERSION "\n" BIOSLOGO_LICENCE_NOTICE;
  // Drops the last character whatever it is, so the licence notice has to end in a line end.
  version.pop_back();
  app.set_version_flag("--version", version, "show the version");
  app.require_subcommand(1);
  // An option that a command does not know is not tried on biostool itself. CLI11 subcommands copy
  // this setting when they are created, so it stands before the first of them.
  app.fallthrough(false);
  // Each command's words: what its options and arguments take.
  std::vector<std::unique_ptr<tools::CommandWords>> words;
  // Declares a command together with its words. The words live on the heap, so the pointer
  // returned here stays valid when `words` grows; their path, such as "biostool insert", is what
  // the early check below compares.
  auto command = [&](const char* name, const char* help) {
    CLI::App* cmd = app.add_subcommand(name, help)->group("Commands");
    words.push_back(std::make_unique<tools::CommandWords>(cmd, std::string("biostool ") + name));
    return std::pair<CLI::App*, tools::CommandWords*>(cmd, words.back().get());
  };

  // The options are bound to these variables by reference: the parse fills them, so they must stay
  // in scope until it is over.
  InsertArgs insert;
  auto [insert_cmd, insert_words] =
      command("insert", "put PICTURE into IMAGE as its logo (any picture format)");
  insert_cmd->add_option("IMAGE", insert.image, "the BIOS image")->required();
  insert_cmd->add_option("PICTURE", insert.picture, "an 8-bit bitmap, or any picture")->required();
  insert_words->Takes(insert_cmd->add_option("--placement", insert.placement,
                                             "f0-f4, f00-f41, a, a2, a3 (default f0: centre)"),
                      "CODE", kPlacementTakes, PlacementCheck);
  insert_cmd->add_flag("--gray", insert.gray, "turn the picture gray");
  insert_cmd->add_flag("--fit", insert.fit,
                       "convert the picture, an 8-bit bitmap too, to the largest size that fits");
  // The option is kept so that its count can tell after the parse whether --output was given; the
  // string alone cannot tell a missing option from an empty value.
  CLI::Option* insert_output = insert_words->Takes(
      insert_cmd->add_option("--output", insert.output, "write the new image here, IMAGE stays"),
      "FILE", kFileTakes);
  insert_cmd->add_flag("--quiet", insert.quiet, "no progress line and no line of what was done");
  insert_cmd->add_flag("--no-bios-check", insert.no_bios_check,
                       "put the logo in also where the BIOS shows no bitmap logo");
  insert_cmd->footer(PlacementHelp());
  insert_cmd->add_flag("--force", insert.force, "replace NEW when it exists");

  std::string clear_image, clear_output;
  bool clear_quiet = false;
  auto [clear_cmd, clear_words] = command("clear", "take the logo out of IMAGE");
  clear_cmd->add_option("IMAGE", clear_image, "the BIOS image")->required();
  CLI::Option* clear_output_option = clear_words->Takes(
      clear_cmd->add_option("--output", clear_output, "write the new image here, IMAGE stays"),
      "FILE", kFileTakes);
  clear_cmd->add_flag("--quiet", clear_quiet, "no line of what was done");
  bool clear_force = false;
  clear_cmd->add_flag("--force", clear_force, "replace FILE when it exists");

  std::string get_image, get_out;
  bool get_force = false;
  bool get_raw = false;
  auto [get_cmd, get_words] = command("get", "save the logo of IMAGE as OUT (.bmp or .png)");
  (void)get_words;  // OUT's ending is checked once --raw is known
  get_cmd->add_option("IMAGE", get_image, "the BIOS image")->required();
  get_cmd->add_option("OUT", get_out, "the picture to write: NAME.bmp or NAME.png")->required();
  get_cmd->add_flag("--force", get_force, "replace OUT when it exists");
  get_cmd->add_flag("--raw", get_raw,
                    "save the logo's data as stored, in any format (OUT may have any name)");

  std::vector<std::string> show_images;
  auto [show_cmd, show_words] = command("show", "show the logo of each IMAGE in the terminal");
  show_cmd->add_option("IMAGE", show_images, "BIOS images")->required();

  std::string info_image;
  bool info_json = false;
  auto [info_cmd, info_words] = command(
      "info", "tell about IMAGE: its logo, the picture, its free space and the largest new logo");
  info_cmd->add_option("IMAGE", info_image, "the BIOS image")->required();
  info_cmd->add_flag("--json", info_json, "one JSON object");

  std::string walk_image;
  bool walk_json = false;
  bool walk_insertion = false;
  auto [walk_cmd, walk_words] = command("walk", "list the members of IMAGE");
  walk_cmd->add_option("IMAGE", walk_image, "the BIOS image")->required();
  CLI::Option* walk_json_flag =
      walk_cmd->add_flag("--json", walk_json, "one JSON object, every member");
  // The two flags exclude each other because the JSON walk is chosen first below and would drop
  // --insertion without a word.
  walk_cmd->add_flag("--insertion", walk_insertion, "walk as the insertion does (text only)")
      ->excludes(walk_json_flag);

  // convert declares and parses its own options (tools/convert.cpp); it is listed here.
  app.add_subcommand("convert", "any picture as an 8-bit logo bitmap (--help for its options)")
      ->group("Commands")
      ->allow_extras();

  std::vector<std::pair<const LegacyCommand*, CLI::App*>> legacy;
  // Sized once, before the loop: CLI11 keeps references to the elements, and a vector that grew
  // later would leave them dangling.
  std::vector<std::vector<std::string>> legacy_args(std::size(kLegacy));
  std::vector<char> legacy_force(std::size(kLegacy), 0);
  for (size_t i = 0; i < std::size(kLegacy); ++i) {
    CLI::App* cmd = app.add_subcommand(kLegacy[i].name, kLegacy[i].help)->group("Commands");
    cmd->add_option("ARGS", legacy_args[i], kLegacy[i].usage);
    if (kLegacy[i].writes) {
      // `i` is captured by value, since the callback runs during the parse, long after this round
      // of the loop has ended.
      cmd->add_flag_callback(
          "--force", [&legacy_force, i] { legacy_force[i] = 1; },
          "replace an existing output file");
    }
    // Options unknown to CLI11 are collected instead of refused, so the older command judges them
    // itself.
    cmd->allow_extras();
    legacy.emplace_back(&kLegacy[i], cmd);
  }

  // Comes before all other checks, so that convert sees its arguments untouched, --help included.
  // For `biostool convert a.png b.bmp` it gets argc 2 with argv[0] "a.png".
  if (argc >= 2 && std::string(argv[1]) == "convert") {
    return bioslogo::BiostoolConvert(argc - 2, argv + 2);
  }
  // The words before a command, and the command's own arguments, are looked at first.
  if (argc <= 1)
    return tools::UsageFailure("biostool", "a command is missing; " + CommandList(app));
  const std::string first = argv[1];
  if (first != "-h" && first != "--help" && first != "--version") {
    // A lone "-" or an empty word is not taken for an option; it goes on and fails as an unknown
    // command.
    if (first.size() > 1 && first[0] == '-') {
      return tools::UsageFailure("biostool",
                                 tools::WithNearest(first + " is not an option of biostool", first,
                                                    {"--help", "--version"}));
    }
    CLI::App* chosen = nullptr;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      if (sub->get_name() == first) chosen = sub;
    }
    if (chosen == nullptr) {
      std::vector<std::string> names;
      for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        names.push_back(sub->get_name());
      }
      const std::string what = first + " is not a biostool command";
      const std::string near = tools::WithNearest(what, first, names);
      // An unchanged text means that no near name was found; only then is the whole list of
      // commands added.
      return tools::UsageFailure("biostool", near != what ? near : what + "; " + CommandList(app));
    }
    const std::vector<std::string> rest(argv + 2, argv + argc);
    for (const auto& w : words) {
      // Only commands declared through `command` have words. The older ones match nothing here and
      // go straight to the parser.
      if (w->path() != "biostool " + first) continue;
      if (std::optional<std::string> error = w->FirstError(rest)) {
        return tools::UsageFailure(w->path(), *error);
      }
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests arrive as exceptions, and exit() prints their text. CLI11 derives
    // them from ParseError, so their handlers must stand before that one or they would end as
    // usage errors.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError&) {
    // What the words above let through and the parser still refuses.
    std::vector<CLI::App*> chosen = app.get_subcommands();
    // Without a filter this list holds the commands that the parser had reached, so the failure
    // line can name the command; it is empty when the parse failed before one.
    if (!chosen.empty()) {
      const std::string path = "biostool " + chosen.back()->get_name();
      return tools::UsageFailure(path, "these arguments are not the command's; see its help");
    }
    return tools::UsageFailure("biostool", "these arguments are not biostool's; see its help");
  }

  if (insert_cmd->parsed()) {
    insert.has_output = insert_output->count() > 0;
    return tools::RunInsert(insert);
  }
  if (clear_cmd->parsed()) {
    // A null pointer says that --output was not given, which an empty string could not say.
    return tools::RunClear(clear_image, clear_output_option->count() > 0 ? &clear_output : nullptr,
                           clear_quiet, clear_force);
  }
  if (get_cmd->parsed()) {
    // Without --raw the file is a picture, and its ending says which kind.
    const std::string wrong = get_raw ? std::string() : PictureNameCheck(get_out);
    // Checked before RunGet, so a wrong ending is a usage error with exit code 2 and the image is
    // not opened for it.
    if (!wrong.empty()) return tools::UsageFailure("biostool get", "OUT: " + wrong);
    return tools::RunGet(get_image, get_out, get_force, get_raw);
  }
  if (show_cmd->parsed()) return tools::RunShow(show_images);
  if (info_cmd->parsed()) return tools::RunInfo(info_image, info_json);
  if (walk_cmd->parsed()) {
    if (walk_json) return tools::RunWalkJson(walk_image);
    std::vector<std::string> args{walk_image};
    if (walk_insertion) args.emplace_back("--insertion");
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    return bioslogo::BiostoolWalk(static_cast<int>(av.size()), av.data());
  }
  for (size_t i = 0; i < legacy.size(); ++i) {
    if (!legacy[i].second->parsed()) continue;
    std::vector<std::string> args = legacy_args[i];
    // Collected words go after the plain ones, whatever their place on the command line: `pack --x
    // a b` passes a, b, --x.
    for (const std::string& extra : legacy[i].second->remaining()) args.push_back(extra);
    return RunLegacy(*legacy[i].first, args, legacy_force[i] != 0);
  }
  return tools::kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before any command can run, so that a signal during the work finds it in place.
  bioslogo::InstallSignalCleanup();
  int code;
  try {
    code = Main(argc, argv);
  } catch (const bioslogo::RunEnded& end) {
    // A run that is ended from deep inside arrives here as an exception carrying its exit code, so
    // the cleanup and the output check below still happen.
    code = end.code;
  }
  bioslogo::EndOfRunCleanup();
  // Output is buffered, so a full disk may show only at this flush; ferror also catches a write
  // that failed earlier. Either one turns the exit code into 1, even after a command that
  // succeeded.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "biostool: standard output cannot be written: %s\n", std::strerror(errno));
    code = 1;
  }
  return code;
}
