// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS image file as the runs read and change it. The image is taken into memory, the
// library works on the bytes (bios/), and the results go to disk here: the working copy in
// its temporary file, the new logo member in that copy, the extracted logo in a temporary
// file. Messages and stops of the run are bioslogo's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bios/logo_insertion.h"
#include "bioslogo/run_end.h"
#include "engine/insertion_steps.h"
#include "files/file_util.h"

namespace bioslogo::app {

// The image's bytes from its first on. `whole`: up to its end, as the working copy takes
// them; otherwise up to the length it had when opened, at most the 4 GiB that a walk looks
// at (a stream that cannot seek then reads as empty). A failing read prints "Could not read
// %s: %s\n" and stops the run with exit code 1.
RunStep<std::vector<uint8_t>> ReadBiosImage(FILE* image, const std::string& bios_name, bool whole);

struct ChangeNames {
  std::string bios_name;     // the image's name as messages show it
  std::string work_name;     // the working copy, a registered temporary file
  std::string program_path;  // for the usage text
};

// Opens the image for a change: creates the working copy ("w+b"), reads the image, walks it
// in insertion mode and writes the copy with any old logo member wiped. The walk's findings
// are printed; a logo that is not the last member stops the run with exit code 1, header
// findings give nothing (the caller ends the run). A working copy that cannot be created
// ("Not open file %s\n\n" and the usage text), read or written stops the run with exit code
// 1. The working copy is left to the end of the run on every end here.
RunStep<std::optional<bios::WorkingCopy>> MakeWorkingCopy(FILE* image, const ChangeNames& names);
// The same over the image's bytes, read already.
RunStep<std::optional<bios::WorkingCopy>> MakeWorkingCopy(const std::vector<uint8_t>& image,
                                                          const ChangeNames& names);

struct InsertionInput {
  ChangeNames names;
  std::string member_name;  // the member file: one logo member and its 0x00 trailer
  // The logo data that was packed into the member: the new image must give it back.
  const std::vector<uint8_t>* logo_data = nullptr;
  // The image as it was read, locked: it must still be the same when the copy takes its
  // place (nullptr: not checked).
  const files::InputFile* original = nullptr;
};

enum class InsertionOutcome {
  kInserted,         // "Successfully!\n": the image holds the new member
  kMemberNotOpened,  // the member file could not be opened; the run ends with exit code 0
  kNoRoom,           // the member is not shorter than the room; exit code 0
  kOverSizeLimit,    // the member is too long for an image without resynchronisation; exit 0
};

// Puts the member file into the working copy at logo_pos, in memory and in its file, and
// the working copy in the image's place. The working copy's file is removed on every outcome
// but success. The run stops with exit code 1 when the working copy cannot be opened
// again or written, or the image cannot be replaced (also when it changed on disk since it
// was read); the image is then unchanged.
//
// The member's trailer is set so that the new image keeps the 8-bit sum of the old one
// (bios::KeepImageSum). Before the image is replaced, the working copy is read back from its
// file, its sum compared, it is walked as /g walks it and its logo member decoded: another
// sum, or anything but the logo data that was packed, prints "Internal check failed: %s is
// unchanged.\n" and stops the run with exit code 1, the image as it was.
RunStep<InsertionOutcome> InsertLogoMember(const InsertionInput& input, bios::WorkingCopy& copy);

// For the tests of that check: a function that may change the logo data decoded from the
// working copy before it is compared (nullptr: none).
void SetDecodedLogoHookForTesting(engine::DecodedLogoHook hook);
// A function that may change the working copy's bytes as they are read back for the checks
// of the insertion and the clear (nullptr: none).
using ReadBackHook = void (*)(std::vector<uint8_t>& bytes);
void SetReadBackHookForTesting(ReadBackHook hook);

// For the clear run: sets the last byte of the free run where the logo was so that the
// working copy keeps the image's 8-bit sum (bios::KeepImageSum), in memory and in its file,
// and reads the file back: another sum prints "Internal check failed: %s is unchanged.\n",
// removes the working copy and stops the run with exit code 1. A working copy that cannot be
// opened again or written stops the run with exit code 1 as for the insertion.
RunStatus KeepSumOfClearedCopy(const ChangeNames& names, bios::WorkingCopy& copy);

enum class ExtractionOutcome {
  kExtracted,  // the logo's data is in the temporary file
  kNoLogo,     // the walk found no logo or a header error; its messages are printed
  kTooLarge,   // the logo declares more data than a logo can have; the message is printed
};

struct Extraction {
  ExtractionOutcome outcome = ExtractionOutcome::kNoLogo;
  std::string name;  // the temporary file, for kExtracted only
};

// Reads the image (then closes it) and walks it in read mode. With a logo member there, a
// temporary file is made and the logo's data decoded into it; a member of an unknown method
// gives an empty file after "Unknown method: %u\n" on standard error. No file is made for
// the other outcomes. The member reader's failures ("Can't read", "Header sum error", "Bad
// table") and a file that cannot be written ("Unable to write") stop the run with exit code
// 1, the screen back in text mode first.
RunStep<Extraction> ExtractLogoFile(files::FilePtr image, const std::string& bios_name);

}  // namespace bioslogo::app
