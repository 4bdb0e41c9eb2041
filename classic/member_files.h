// SPDX-License-Identifier: GPL-3.0-or-later
// The codec with files, as bioslogo and biostool use it: a member of an image file decoded
// into a new file, and (for the insertion run) a file packed into a new member file. The
// codec itself works in memory (lzh/); here are the files, the console lines and the stops
// of the run with bioslogo's messages (classic/messages.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "classic/run_end.h"
#include "core/progress.h"
#include "lzh/member_writer.h"

namespace bioslogo::classic {

// Decodes the member whose header stands at `offset` of the image file into the output
// file, which is created or replaced, one piece of 8 KiB after the other. A failure stops
// the run as the member reader always has: back to text mode, the message and a line break
// on standard output, exit code 1:
//   "Can't read"       the image cannot be opened, the offset lies at or past its end, the
//                      header is cut short, or a stored member's data ends early
//   "Header sum error" the header's checksum is wrong (no output file is made)
//   "Bad table"        a code table of the packed data is malformed
//   "Unable to write"  the output cannot be created or takes fewer bytes than written
// The pieces decoded before a failure stay in the output. A method other than -lh0-, -lh4-
// and -lh5- prints "Unknown method: %u\n" (the fourth method byte) on standard error and
// leaves the output empty; so does an archive end without the message; the run goes on.
// With `only_new`, the output is made only while nothing has its name (files::CreateNewFile).
RunStatus DecodeMemberToFile(const std::string& image_path, uint32_t offset,
                             const std::string& output_path, bool only_new = false);

enum class PackOutcome {
  kPacked,          // the member file holds the packed input
  kInputNotOpened,  // "Can't open %s\n" was printed; the member file is empty
};
struct MemberFile {
  std::string name;  // the member file, a registered temporary file
  PackOutcome outcome = PackOutcome::kPacked;
};

// Packs the input file into a new temporary member file (NewTempName) whose name is
// returned; `member_name`, cut to the 229 bytes a header holds, is stored in
// the header and shown: "Adding %s " on standard output before the packing, a '.' for every
// window step and "17" for every shortened code on standard error while it runs, " %u.%u%%\n"
// (the ratio) when the member is written. When the input cannot be opened, "Can't open %s\n"
// goes to standard error, kInputNotOpened is returned and the member file stays empty. The other
// failures stop the run with the message and a line break on standard output and exit code 1,
// the screen as it is and the files on disk:
//   "Can't open temporary file"  the member file cannot be created
//   "Out of memory."             the work areas of the packing cannot be had
//   "Unable to write"            the member file takes fewer bytes of a header or of stored
//                                data than written
//   "Can't write"                a seek, a write error or the close of the member file fails
RunStep<MemberFile> PackMemberFile(const std::string& input_path, const std::string& member_name);

// The pieces of PackMemberFile, for a member packed already:
// "Adding %s " on standard output, flushed so that the line stands before the dots come.
void PrintAdding(const std::string& stored_name);
// A '.' for every window step and "17" for every shortened code, on standard error.
class ConsoleProgress final : public core::PackObserver {
 public:
  void OnWindowStep() override;
  void OnLengthLimited() override;
};
// Writes the member into the member file `out`, open at its start, then prints the ratio and
// adds the end byte; the stops are those of PackMemberFile ("Unable to write", "Can't write").
RunStatus WritePackedMember(FILE* out, const lzh::PackedMember& packed);
// A stop of the member writer: the text and a line break on standard output, exit code 1,
// the screen as it is.
RunStop StopPacking(const char* text);

}  // namespace bioslogo::classic
