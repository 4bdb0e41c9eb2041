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
#include <cstring>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bios/module_chain.h"
#include "bioslogo/bios_file.h"
#include "bioslogo/messages.h"
#include "engine/engine_json.h"
#include "files/file_util.h"
#include "terminal/console.h"
#include "tools/biostool.h"

namespace bioslogo {
namespace {

void PrintMember(const bios::ChainMember& m) {
  Print("member\t0x%08x\t%s\t%u\t%u\t%04X:%04X\t%s\n", m.offset,
        engine::PrintableBytes(m.method).c_str(), m.packed_size, m.original_size, m.load_segment,
        m.load_offset, engine::PrintableBytes(m.name).c_str());
}

const char* Outcome(const bios::WalkResult& r) {
  if (r.HeaderError()) return "header-error";
  if (r.mode == bios::WalkMode::kInsertion && r.logo_not_last) return "not-last";
  return r.logo_found ? "logo" : "no-logo";
}

}  // namespace

int BiostoolWalk(int argc, char** argv) {
  bool insertion = argc == 2 && std::strcmp(argv[1], "--insertion") == 0;
  if (argc != 1 && !insertion) return -1;

  std::string image_name = argv[0];
  files::FilePtr image = files::OpenExisting(image_name, "rb");
  if (!image) {
    Print("Not open file %s\n\n", image_name.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = app::LoadBiosImage(image.get(), image_name, insertion);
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
  if (not_last) Print("\n");
  Print("%s\n", line.c_str());
  return not_last ? 1 : 0;
}

}  // namespace bioslogo
