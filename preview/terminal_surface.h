// The screen of the runs: a memory screen whose frame is shown on the terminal. The
// graphics mode is the terminal's alternate screen (the console's video mode), and each
// time the preview waits, for a key or for a pause, the current frame is drawn there,
// scaled to fit the terminal with its aspect kept and centred on it, with the best graphics
// that the terminal supports (its own image protocol, sixels, or Unicode blocks in true
// colour).
// When standard output is not a terminal the memory screen still runs and nothing is
// drawn.
#pragma once

#include <memory>
#include <string>

#include "preview/memory_surface.h"

namespace bioslogo {

// The frame as the terminal shows it: 640 x 480 pixels of 8-bit red, green and blue, each
// colour register's 6-bit value multiplied by 4.
std::vector<uint8_t> FrameAsRgb(const MemorySurface& surface);

// The terminal text that draws `rgb` (640 x 480) in the middle of `columns` x `rows` cells
// for the terminal that the environment describes; empty when chafa cannot draw it.
std::string RenderForTerminal(const std::vector<uint8_t>& rgb, int columns, int rows);

// The screen that the get and display runs show logos on.
std::unique_ptr<ScreenSurface> MakeConsoleSurface();

}  // namespace bioslogo
