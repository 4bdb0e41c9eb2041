// The logo preview: shows logo data (an 8-bit bitmap file whose first word is the
// placement code) as the BIOS shows it, on a 640 x 480 screen of 256 colours, then waits.
#pragma once

#include <string>

#include "preview/screen_surface.h"

namespace bioslogo {

// Shows the logo data in `logo_data_name` on `screen`; `bios_name` serves only in
// messages. With `pause_mode` (/t) the wait is a pause of 1000 ms, otherwise a key.
//
// Returns 1 when the caller ends the run: the logo data cannot be opened, memory runs out,
// the screen has no VESA extension, or the user answered a shown picture with Esc (the
// information line is printed then). Returns 0 otherwise. `not_shown` is set to true when
// the picture was not drawn (another depth than 8 bits per pixel, or headers that do not
// fit the file), to false when it was drawn; after a drawn picture the screen stays in
// graphics mode unless Esc was pressed.
int PreviewLogo(ScreenSurface& screen, const std::string& logo_data_name,
                const std::string& bios_name, bool pause_mode, bool& not_shown);

}  // namespace bioslogo
