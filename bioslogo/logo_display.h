// Showing a logo to the user in the get and display runs (and biostool view): the preview
// draws the logo data, then the run waits, for a key or with /t for a pause, and answers
// Esc with the information line. The texts are those of bioslogo/messages.
#pragma once

#include <string>

#include "preview/memory_surface.h"

namespace bioslogo::app {

constexpr int kShowPauseMs = 1000;

// The screen that the runs show logos on: the preview's memory screen, which the runs also
// wait at. The terminal's (bioslogo/terminal_surface.h) shows its frame while it waits.
class ConsoleScreen : public preview::MemorySurface {
 public:
  // One key without echo; Esc is kEscKey.
  virtual int ReadKey() = 0;
  virtual void Pause(int milliseconds) = 0;
};

// Shows the logo data in `logo_data_name` on `screen`; `bios_name` serves only in
// messages. With `pause_mode` (/t) the wait is a pause of 1000 ms, otherwise a key.
//
// Returns kShowEndsRun when the caller ends the run: the logo data cannot be read, the
// screen has no VESA extension (its message is printed), or the user answered a shown
// picture with Esc (text mode, then the information line). Returns kShowGoesOn otherwise. A logo
// that is not drawn (not a bitmap, another depth than 8 bits per pixel, or headers that do not fit)
// gets its message in text mode and the same wait; Esc then only goes back to text mode.
// `not_shown` is set to true when the picture was not drawn, to false otherwise; after a
// drawn picture the screen stays in graphics mode unless Esc was pressed.
// What the run does after ShowLogo (the values it has always had).
enum ShowOutcome : int { kShowGoesOn = 0, kShowEndsRun = 1 };
ShowOutcome ShowLogo(ConsoleScreen& screen, const std::string& logo_data_name,
                     const std::string& bios_name, bool pause_mode, bool& not_shown);

}  // namespace bioslogo::app
