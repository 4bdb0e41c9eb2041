// biostool walk IMAGE [--insertion]: the module walk of an image, member by member.
//
//   member <TAB> 0xOFFSET <TAB> method <TAB> packed <TAB> original <TAB> SSSS:OOOO <TAB> name
//   result <TAB> logo|no-logo|header-error|not-last <TAB> 0xLOGO_POS
//          [<TAB> room=N <TAB> old_logo_len=N] [<TAB> resynced]
//
// Text bytes outside printable ASCII, and the backslash, are written as \xNN. The walk's own
// messages come before the result line, as the tool prints them. With --insertion the walk
// makes its working copy in a temporary file, which is removed again; the image is never
// changed.
#include <cstring>
#include <string>

#include "bios/module_chain.h"
#include "app/console.h"
#include "app/file_util.h"
#include "app/run_end.h"
#include "app/temp_files.h"
#include "tools/biostool.h"

namespace bioslogo {
namespace {

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

void PrintMember(const WalkMember& m) {
  Print("member\t0x%08x\t%s\t%u\t%u\t%04X:%04X\t%s\n", m.offset, Escaped(m.method).c_str(),
        m.packed_size, m.original_size, m.load_segment, m.load_offset, Escaped(m.name).c_str());
}

const char* Outcome(const WalkResult& r, bool insertion) {
  if (r.walk_header_error) return "header-error";
  if (insertion && r.logo_not_last) return "not-last";
  return r.logo_found ? "logo" : "no-logo";
}

}  // namespace

int BiostoolWalk(int argc, char** argv) {
  bool insertion = argc == 2 && std::strcmp(argv[1], "--insertion") == 0;
  if (argc != 1 && !insertion) return -1;

  std::string image_name = argv[0];
  FilePtr image = OpenExisting(image_name, "rb");
  if (!image) {
    Print("Not open file %s\n\n", image_name.c_str());
    return 1;
  }
  WalkNames names{image_name, insertion ? MakeTempName() : std::string(), "biostool"};
  WalkResult result;
  int code = 0;
  try {
    WalkModulesInto(image.get(), names, result, PrintMember);
  } catch (const RunEnded& end) {
    code = end.code;
  }
  image.reset();
  if (insertion) RemoveTempFile(names.work_name);
  // Other ends (a working copy that cannot be made, a failing read) have no result to show.
  if (code != 0 && !result.logo_not_last) return code;

  std::string line = std::string("result\t") + Outcome(result, insertion) + "\t";
  if (!result.walk_header_error) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "0x%08x", result.logo_pos);
    line += pos;
  }
  if (insertion && !result.walk_header_error && !result.logo_not_last) {
    line += "\troom=" + std::to_string(result.room) +
            "\told_logo_len=" + std::to_string(result.old_logo_len);
  }
  if (result.walk_resynced) line += "\tresynced";
  // The placement message has no line end of its own.
  if (insertion && result.logo_not_last) Print("\n");
  Print("%s\n", line.c_str());
  return code;
}

}  // namespace bioslogo
