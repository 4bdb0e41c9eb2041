// SPDX-License-Identifier: GPL-3.0-or-later
// The run's options as the command line sets them, once, before anything else runs.
#pragma once

#include <cstdint>
#include <string>

#include "classic/run_end.h"
#include "core/placement.h"

namespace bioslogo::classic {

struct RunOptions {
  bool accept_unsigned = false;  // /n: accept a bitmap without the "BM" signature
  bool clear = false;            // /c: clear the logo
  bool display = false;          // /d: display
  bool get = false;              // /g: get the logo into the bitmap file
  bool with_messages = false;    // /a: logo together with the boot messages
  bool while_booting = false;    // /f: logo only while booting
  bool pause_mode = false;       // /t: display with pauses instead of key waits
  bool gray = false;             // /s: turn the picture gray
  std::string bios_name;         // completed with ".BIN"; may hold wildcards for display
  std::string bmp_name;          // completed with ".BMP"
  int placement_index = 0;
  std::string program_path;  // argv[0], for the usage text
};

constexpr int kPlacementCount = static_cast<int>(core::kPlacements.size());

// The LogoPlacement word of a placement index (0 to 16), 0 for any other index.
uint16_t PlacementWord(int placement_index);

// Parses the command line; gives the options of an accepted command, after the banner.
// Every refusal prints the usage text and stops the run with exit code 1; --help, -h and
// --version alone stop it with exit code 0 after their text.
RunStep<RunOptions> ParseCommandLine(int argc, char** argv);

// The banner and, unless banner_only, the usage text.
void ShowUsage(const std::string& program_path, bool banner_only);

}  // namespace bioslogo::classic
