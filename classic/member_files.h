// SPDX-License-Identifier: GPL-3.0-or-later
// The member file of the insertion run: a member packed in memory (lzh/) written into the
// run's member file, with the console lines and the stops of the run in bioslogo's messages
// (classic/messages.h).
#pragma once

#include <cstdio>
#include <string>

#include "classic/run_end.h"
#include "core/progress.h"
#include "lzh/member_writer.h"

namespace bioslogo::classic {

// "Adding %s " on standard output, flushed so that the line stands before the dots come.
void PrintAdding(const std::string& stored_name);
// A '.' for every window step and "17" for every shortened code, on standard error.
class ConsoleProgress final : public core::PackObserver {
 public:
  void OnWindowStep() override;
  void OnLengthLimited() override;
};
// Writes the member into the member file `out`, open at its start, then prints the ratio
// (" %u.%u%%\n") and adds the end byte. The failures stop the run with the message and a line
// break on standard output and exit code 1, the screen as it is and the files on disk:
//   "Unable to write"  the member file takes fewer bytes of a header or of stored data than
//                      written
//   "Can't write"      a seek, a write error or the close of the member file fails
RunStatus WritePackedMember(FILE* out, const lzh::PackedMember& packed);
// A stop of the member writer: the text and a line break on standard output, exit code 1,
// the screen as it is.
RunStop StopPacking(const char* text);

}  // namespace bioslogo::classic
