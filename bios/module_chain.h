// The module chain of a BIOS image: LZH members from offset 0 on, each followed by a trailer
// of one byte (two for the member loaded at 5000:0000), then free space of 0xFF bytes.
//
// WalkModules checks every member header, finds the logo member (load address 4000:0000) or
// the end of the chain, and in insertion mode makes a working copy of the image in which an
// old logo member is wiped with 0xFF bytes and the free room behind logo_pos is measured.
// Where a header does not check out, the walk looks for one 0x10000 bytes further on, again
// and again (resynchronisation). The walk reads headers and the one byte behind each member
// record; it never reads module data. The image stream itself is never written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace bioslogo {

struct WalkNames {
  std::string bios_name;     // the image's name as messages show it
  std::string work_name;     // the working copy (insertion mode); empty for read mode
  std::string program_path;  // for the usage text
};

struct WalkResult {
  // Read mode: the logo member's offset, or the end of the chain when there is none.
  // Insertion mode: where the new logo member is to start. Not valid after a header error.
  uint32_t logo_pos = 0;
  // Insertion mode: the run of 0xFF bytes in the working copy from logo_pos on, counted after
  // the old logo member was wiped.
  uint32_t room = 0;
  // Insertion mode: the wiped logo member record's length (header size + packed size + 3),
  // 0 when there was none.
  uint32_t old_logo_len = 0;
  bool walk_header_error = false;
  bool walk_no_logo = false;  // read mode: the chain ended without a logo member
  bool walk_resynced = false;
  bool logo_found = false;
  bool logo_not_last = false;  // the logo member is followed by something other than 0xFF
};

// A member whose header passed the checks, as the walk meets it.
struct WalkMember {
  uint32_t offset = 0;
  std::string method;  // the five method bytes
  uint32_t packed_size = 0;
  uint32_t original_size = 0;
  uint16_t load_segment = 0;
  uint16_t load_offset = 0;
  std::string name;  // the name bytes, cut to what the header holds
};

using MemberVisitor = std::function<void(const WalkMember&)>;

// Walks the image stream (open for binary reading). With a work_name the walk runs in
// insertion mode: it creates the working copy ("w+b"), copies the image into it, walks the
// copy and closes it before it returns. Messages go to the console. The run ends (EndRun)
// when the working copy cannot be made (exit 1) and, in insertion mode, when the logo member
// is not the last member (exit 1); the working copy is then left to EndOfRunCleanup.
//
// `result` is filled as the walk goes, so a caller that catches the end of the run still
// sees what was found. `visit`, when set, is called for every member whose header passed
// the checks, the logo member included.
void WalkModulesInto(FILE* image, const WalkNames& names, WalkResult& result,
                     const MemberVisitor& visit = {});

WalkResult WalkModules(FILE* image, const WalkNames& names, const MemberVisitor& visit = {});

}  // namespace bioslogo
