// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a logo to the user in the get and display runs: the preview draws the logo data, then the
// run waits, for a key or with /t for a pause, and answers Esc with the information line. The texts
// are those of classic/messages.
#pragma once

#include <string>

#include "terminal/terminal_surface.h"

namespace bioslogo::classic {

constexpr int kShowPauseMs = 1000;

// Shows the logo data in `logo_data_name` on `screen`; `bios_name` serves only in
// messages. With `pause_mode` (/t) the wait is a pause of 1000 ms, otherwise a key.
//
// Returns kShowEndsRun when the caller ends the run: the logo data cannot be read, the
// screen has no VESA extension (its message is printed), or the user answered a shown
// picture with Esc (text mode, then the information line). A logo that is not drawn (not a
// bitmap, another depth than 8 bits per pixel, or headers that do not fit) gets its message
// in text mode and the same wait, and gives kShowNotDrawn; Esc then only goes back to text
// mode. Otherwise kShowGoesOn; after a drawn picture the screen stays in graphics mode unless
// Esc was pressed. The first two values are those the run has always tested.
enum ShowOutcome : int { kShowGoesOn = 0, kShowEndsRun = 1, kShowNotDrawn = 2 };
ShowOutcome ShowLogo(terminal::ConsoleScreen& screen, const std::string& logo_data_name,
                     const std::string& bios_name, bool pause_mode);

}  // namespace bioslogo::classic
