// SPDX-License-Identifier: GPL-3.0-or-later
// The picture steps of the runs over files: the check of the insertion's bitmap file and
// its conversion into the logo data file, the placement stamp on that file, the signature
// that /g restores, and the loading of logo data for the preview. The work itself is the
// picture library's, over memory; here are the files, the temporary names and bioslogo's
// messages and stops of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bioslogo/options.h"
#include "bioslogo/run_end.h"

namespace bioslogo::app {

// Checks the bitmap file as picture::CheckBitmap does, in its order, and converts an
// accepted bitmap (with /s and the run's LogoPlacement) into a fresh temporary file, whose
// name is returned. "Not open file %s\n\n" and the usage text, exit code 1, when the file
// cannot be opened; then "Checking %s file, please wait moment... \n". An RLE8 file that
// passes the depth test is expanded into a temporary copy of its own before the size tests,
// and the copy is removed after the conversion. Every rejection prints its message (with
// the usage text where it has one) and stops the run with exit code 0; a temporary file that
// cannot be created or written stops it with exit code 1. No temporary file of the check
// remains when it stops the run.
// `logo_data`, when given, receives the bytes written into the logo data file.
RunStep<std::string> CheckBitmapFile(const std::string& bmp_name, const RunOptions& options,
                                     std::vector<uint8_t>* logo_data = nullptr);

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

}  // namespace bioslogo::app
