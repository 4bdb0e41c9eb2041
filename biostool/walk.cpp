// SPDX-License-Identifier: GPL-3.0-or-later
// biostool walk IMAGE [--insertion]: the module walk of an image, member by member.
//
//   member <TAB> 0xOFFSET <TAB> method <TAB> packed <TAB> original <TAB> SSSS:OOOO <TAB> name
//   result <TAB> logo|no-logo|header-error|not-last <TAB> 0xLOGO_POS
//          [<TAB> room=N <TAB> old_logo_len=N] [<TAB> resynced]
//
// Text bytes outside printable ASCII, and the backslash, are written as \xNN; a member's name
// is given with every byte it has stored. The walk's findings come before the result line, in
// the words of the classic program's walk, so that the two can be compared. With --insertion
// the room and the old logo's length are those of a working copy in memory; the image is
// never changed. A walk that read the image ends with exit code 0 whatever it found: the
// result line tells.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "biostool/command.h"
#include "biostool/modern.h"
#include "engine/engine.h"
#include "engine/engine_json.h"
#include "engine/walk_words.h"
#include "files/file_util.h"

namespace bioslogo::biostool {
namespace {

std::string MemberLine(const bios::ChainMember& m) {
  char offset[16];
  std::snprintf(offset, sizeof offset, "0x%08x", m.offset);
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%u\t%u\t%04X:%04X", m.packed_size, m.original_size,
                m.load_segment, m.load_offset);
  return std::string("member\t") + offset + "\t" + engine::PrintableBytes(m.method) + "\t" +
         numbers + "\t" + engine::PrintableBytes(m.name) + "\n";
}

// The walk's findings in the words of the classic walk; the one without a line end gets one.
std::string FindingLines(const bios::WalkResult& walk, const std::string& image_name) {
  std::string text;
  for (const core::Error& finding : walk.findings) {
    text += engine::WalkFindingText(finding, image_name);
    if (finding.code == core::ErrorCode::kLogoNotLast) text += "\n";
  }
  return text;
}

const char* Outcome(const bios::WalkResult& r) {
  if (r.HeaderError()) return "header-error";
  if (r.mode == bios::WalkMode::kInsertion && r.logo_not_last) return "not-last";
  return r.logo_found ? "logo" : "no-logo";
}

struct WalkArgs {
  std::string image;
  bool json = false;
  bool insertion = false;  // walk as the insertion does
};

Exit RunWalk(const WalkArgs& args) {
  files::InputFile input;
  if (!ReadImage(args.image, input)) return Exit::kFailure;
  const engine::Bytes& bytes = input.bytes();
  if (args.json) {
    core::Result<std::vector<engine::MemberFacts>> members = engine::ListMembers(bytes);
    if (!members) return Fail(args.image, members.error());
    const std::string text = engine::MembersJson(args.image, *members);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return Exit::kSuccess;
  }
  const bool insertion = args.insertion;
  const bios::WalkResult walk =
      bios::Walk(bytes, insertion ? bios::WalkMode::kInsertion : bios::WalkMode::kRead);
  std::string text;
  for (const bios::ChainMember& m : walk.members) text += MemberLine(m);
  text += FindingLines(walk, Shown(args.image));
  text += std::string("result\t") + Outcome(walk) + "\t";
  if (!walk.HeaderError()) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "0x%08x", walk.logo_pos);
    text += pos;
  }
  if (insertion && walk.Clean()) {
    core::Result<bios::WorkingCopy> copy = bios::PrepareInsertion(bytes, walk);
    if (copy) {
      text += "\troom=" + std::to_string(copy->room) +
              "\told_logo_len=" + std::to_string(copy->old_logo_len);
    }
  }
  if (walk.resynced) text += "\tresynced";
  text += "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return Exit::kSuccess;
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

}  // namespace bioslogo::biostool
