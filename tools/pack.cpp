// SPDX-License-Identifier: GPL-3.0-or-later
// biostool pack INPUT MEMBER_FILE NAME: the member file that the member writer makes of
// INPUT for the member name NAME, with the member writer's console output.
#include <memory>
#include <string>

#include "bioslogo/member_files.h"
#include "bioslogo/run_files.h"
#include "files/file_util.h"
#include "files/temp_files.h"
#include "tools/command.h"
#include "tools/modern.h"

namespace bioslogo::tools {
namespace {

struct PackArgs {
  std::string input;
  std::string target;
  std::string name;
  bool force = false;
};

Exit RunPack(const PackArgs& args) {
  if (OutputIsAnInput(args.target, args.input) || KeepsExisting(args.target, args.force)) {
    return Exit::kFailure;
  }
  app::RunStep<app::MemberFile> member = app::PackMemberFile(args.input, args.name);
  if (!member) return ExitOf(member.stop());
  if (member->outcome == app::PackOutcome::kInputNotOpened) {
    files::RemoveTempFile(member->name);
    return Exit::kFailure;
  }
  return ExitOf(!PutFileInPlace(args.target, member->name, args.force));
}

}  // namespace

void AddPackCommand(Context& context) {
  auto args = std::make_shared<PackArgs>();
  Context::Command& c = context.Add("pack", "pack INPUT into a one-member LZH file",
                                    [args] { return RunPack(*args); });
  c.app->add_option("INPUT", args->input, "the file to pack")->required();
  c.app->add_option("MEMBER_FILE", args->target, "the member file to write")->required();
  c.app->add_option("NAME", args->name, "the member's name")->required();
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::tools
