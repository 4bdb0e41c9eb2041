// SPDX-License-Identifier: GPL-3.0-or-later
// The screen of the runs: a memory screen whose frame is shown on the terminal. The
// graphics mode is the terminal's alternate screen (the console's video mode), and each
// time the run waits at it, for a key or for a pause, the current frame is drawn there,
// scaled to fit the terminal with its aspect kept and centred on it, with the best graphics
// that the terminal supports (its own image protocol, sixels, or Unicode blocks in true
// colour).
// When standard output is not a terminal the memory screen still runs and nothing is
// drawn. Keys and pauses are the console's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/memory_surface.h"

namespace bioslogo::terminal {

// The screen that the runs show logos on: the preview's memory screen, which the runs also
// wait at. The terminal's (MakeConsoleSurface) shows its frame while it waits.
class ConsoleScreen : public preview::MemorySurface {
 public:
  // One key without echo; Esc is kEscKey.
  virtual int ReadKey() = 0;
  virtual void Pause(int milliseconds) = 0;
};

// The terminal text that draws `rgb` (640 x 480) where the cursor stands, in at most `columns`
// x `rows` cells with its aspect kept, and leaves the cursor at the start of the line below
// it: pictures drawn so stand one below the other. Empty when chafa cannot draw it.
std::string RenderForTerminalAtCursor(const std::vector<uint8_t>& rgb, int columns, int rows);

// The screen that the get and display runs show logos on.
std::unique_ptr<ConsoleScreen> MakeConsoleSurface();

}  // namespace bioslogo::terminal
