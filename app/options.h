// The run's options as the command line sets them, once, before anything else runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/placement.h"

namespace bioslogo::app {

struct RunOptions {
  bool n = false;         // accept a bitmap without the "BM" signature
  bool c = false;         // clear the logo
  bool d = false;         // display
  bool g = false;         // get the logo into the bitmap file
  bool a = false;         // logo together with the boot messages
  bool f = false;         // logo only while booting
  bool t = false;         // display with pauses instead of key waits
  bool s = false;         // turn the picture gray
  std::string bios_name;  // completed with ".BIN"; may hold wildcards for display
  std::string bmp_name;   // completed with ".BMP"
  int placement_index = 0;
  std::string program_path;  // argv[0], for the usage text
};

constexpr int kPlacementCount = static_cast<int>(core::kPlacements.size());

// The LogoPlacement word of a placement index (0 to 16), 0 for any other index.
uint16_t PlacementWord(int placement_index);

// Parses the command line; returns only for an accepted command, after the banner. Every
// refusal prints the usage text and ends the run with exit code 1.
RunOptions ParseCommandLine(int argc, char** argv);

// The banner and, unless banner_only, the usage text.
void ShowUsage(const std::string& program_path, bool banner_only);

}  // namespace bioslogo::app
