// SPDX-License-Identifier: GPL-3.0-or-later
// biostool walk IMAGE [--insertion]: the module walk of an image, member by member.
//
//   member <TAB> 0xOFFSET <TAB> method <TAB> packed <TAB> original <TAB> SSSS:OOOO <TAB> name
//   result <TAB> logo|no-logo|header-error|not-last <TAB> 0xLOGO_POS
//          [<TAB> room=N <TAB> old_logo_len=N] [<TAB> resynced]
//
// Text bytes outside printable ASCII, and the backslash, are written as \xNN. The walk's
// findings come before the result line, in bioslogo's words. With --insertion the room and
// the old logo's length are those of the working copy, which stays in memory; the image is
// never changed.
#include <memory>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "bioslogo/bios_file.h"
#include "bioslogo/messages.h"
#include "engine/engine.h"
#include "engine/engine_json.h"
#include "files/file_util.h"
#include "terminal/console.h"
#include "tools/command.h"
#include "tools/modern.h"

namespace bioslogo::tools {
namespace {

void PrintMember(const bios::ChainMember& m) {
  app::Print("member\t0x%08x\t%s\t%u\t%u\t%04X:%04X\t%s\n", m.offset,
             engine::PrintableBytes(m.method).c_str(), m.packed_size, m.original_size,
             m.load_segment, m.load_offset, engine::PrintableBytes(m.name).c_str());
}

const char* Outcome(const bios::WalkResult& r) {
  if (r.HeaderError()) return "header-error";
  if (r.mode == bios::WalkMode::kInsertion && r.logo_not_last) return "not-last";
  return r.logo_found ? "logo" : "no-logo";
}

Exit RunWalkJson(const std::string& image_name) {
  files::InputFile input;
  if (!ReadImage(image_name, input)) return Exit::kFailure;
  const engine::Bytes* image = &input.bytes();
  core::Result<std::vector<engine::MemberFacts>> members = engine::ListMembers(*image);
  if (!members) return Fail(image_name, members.error());
  std::fputs(engine::MembersJson(image_name, *members).c_str(), stdout);
  return Exit::kSuccess;
}

struct WalkArgs {
  std::string image;
  bool json = false;
  bool insertion = false;  // walk as the insertion does
};

Exit RunWalk(const WalkArgs& args) {
  if (args.json) return RunWalkJson(args.image);
  const bool insertion = args.insertion;
  files::FilePtr image = files::OpenExisting(args.image, "rb");
  // The lines below are the insertion's words; the name in them is shown escaped.
  const std::string image_name = Shown(args.image);
  if (!image) {
    app::Print("Not open file %s\n\n", image_name.c_str());
    return Exit::kFailure;
  }
  app::RunStep<std::vector<uint8_t>> read = app::ReadBiosImage(image.get(), image_name, insertion);
  if (!read) return ExitOf(read.stop());
  const std::vector<uint8_t> bytes = std::move(*read);
  image.reset();
  const bios::WalkResult walk =
      bios::Walk(bytes, insertion ? bios::WalkMode::kInsertion : bios::WalkMode::kRead);
  for (const bios::ChainMember& m : walk.members) PrintMember(m);
  app::PrintWalkFindings(walk, image_name);

  const bool not_last = insertion && walk.logo_not_last;
  std::string line = std::string("result\t") + Outcome(walk) + "\t";
  if (!walk.HeaderError()) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "0x%08x", walk.logo_pos);
    line += pos;
  }
  if (insertion && walk.Clean()) {
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(bytes, walk);
    if (copy) {
      line += "\troom=" + std::to_string(copy->room) +
              "\told_logo_len=" + std::to_string(copy->old_logo_len);
    }
  }
  if (walk.resynced) line += "\tresynced";
  // The placement message has no line end of its own.
  if (not_last) app::Print("\n");
  app::Print("%s\n", line.c_str());
  return ExitOf(not_last);
}

}  // namespace

void AddWalkCommand(Context& context) {
  auto args = std::make_shared<WalkArgs>();
  Context::Command& c =
      context.Add("walk", "list the members of IMAGE", [args] { return RunWalk(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  CLI::Option* json = c.app->add_flag("--json", args->json, "one JSON object, every member");
  c.app->add_flag("--insertion", args->insertion, "walk as the insertion does (text only)")
      ->excludes(json);
}

}  // namespace bioslogo::tools
