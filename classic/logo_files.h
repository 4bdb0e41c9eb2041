// SPDX-License-Identifier: GPL-3.0-or-later
// The first word of logo data files, and their loading: the placement stamp on the logo data
// file of an insertion, the signature that /g restores, and the logo data for the preview.
// The work itself is the picture library's, over memory; here are the files and bioslogo's
// messages and stops of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classic/run_end.h"

namespace bioslogo::classic {

// Writes `placement` over the first word of the logo data file and returns the word that
// was there. "Not open file %s\n" and a stop with exit code 1 when the file cannot be updated.
RunStep<uint16_t> StampLogoFile(const std::string& name, uint16_t placement);

// Whether RestoreSignatureFile could write the signature (the values it has always had).
enum SignatureRestore : int { kSignatureRestored = 0, kSignatureNotRestored = -1 };
// Writes "BM" over the first word of extracted logo data; kSignatureNotRestored after "Not
// open file %s\n" when the file cannot be updated.
SignatureRestore RestoreSignatureFile(const std::string& name);

// The whole logo data file; nothing after "Not open file %s" (or "Out of memory!") when it
// cannot be read.
std::optional<std::vector<uint8_t>> LoadLogoData(const std::string& name);

}  // namespace bioslogo::classic
