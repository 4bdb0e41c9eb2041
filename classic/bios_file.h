// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS image file as the get and display runs read it: the image is taken into memory,
// the library works on the bytes (bios/), and the extracted logo goes into a temporary file.
// Messages and stops of the run are bioslogo's own. The insertion and the clear keep their files in
// change_files.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "classic/run_end.h"
#include "files/file_util.h"

namespace bioslogo::classic {

// The image's bytes from its first on, up to the length it had when opened, at most the
// 4 GiB that a walk looks at (a stream that cannot seek then reads as empty). A failing read
// prints "Could not read %s: %s\n" and stops the run with exit code 1.
RunStep<std::vector<uint8_t>> ReadBiosImage(FILE* image, const std::string& bios_name);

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

}  // namespace bioslogo::classic
