// bioslogo's messages, byte for byte, in one place: each maps a library's result (a finding,
// an error code) to the text bioslogo prints for it and to the moment the screen returns to
// text mode. The runs decide what happens next; these only print.
#pragma once

#include <string>

#include "bios/module_chain.h"
#include "core/result.h"

namespace bioslogo::app {

// ---- the module chain, the logo insertion and the logo extraction (bios/) ----

// The walk's findings in their order, with the image's name as messages show it. The
// header findings and "no added logo" return the screen to text mode first.
void PrintWalkFindings(const bios::WalkResult& walk, const std::string& bios_name);

// The refusal of a member that does not fit (kNoRoom: 's', kOverSizeLimit: '8'), with the
// excess over the room or the limit, then "Failed!\n".
void PrintNoSpace(const core::Error& error, const std::string& bios_name);

// "Successfully!\n": the image holds the new logo member.
void PrintInserted();

// A read or write of the working copy that failed: "Could not write ..." or "Could not read
// the member for ...", naming the image that stays unchanged.
void PrintWorkCopyFailure(const char* what, const std::string& work_name, int error,
                          const std::string& bios_name);

// A read of the image that failed.
void PrintImageReadFailure(const std::string& bios_name, int error);

// Logo data declared larger than any logo: text mode first, then the message.
void PrintLogoTooLarge(const std::string& bios_name);

}  // namespace bioslogo::app
