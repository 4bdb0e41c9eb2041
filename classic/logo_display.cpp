// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/logo_display.h"

#include <optional>
#include <vector>

#include "classic/logo_files.h"
#include "classic/messages.h"
#include "core/result.h"
#include "preview/logo_preview.h"
#include "terminal/console.h"

namespace bioslogo::classic {

ShowOutcome ShowLogo(terminal::ConsoleScreen& screen, const std::string& logo_data_name,
                     const std::string& bios_name, bool pause_mode) {
  std::optional<std::vector<uint8_t>> data = LoadLogoData(logo_data_name);
  if (!data) return kShowEndsRun;
  core::Result<preview::DrawnLogo> drawn = preview::DrawLogo(*data, screen);
  data.reset();
  const ShowOutcome goes_on = drawn ? kShowGoesOn : kShowNotDrawn;
  if (!drawn) {
    if (drawn.error().code == core::ErrorCode::kNoVesa) {
      PrintNoVesa();
      return kShowEndsRun;
    }
    screen.SetTextMode();
    PrintLogoNotShown(drawn.error(), bios_name);
  }

  if (pause_mode) {
    screen.Pause(kShowPauseMs);
    return goes_on;
  }
  if (screen.ReadKey() != terminal::kEscKey) return goes_on;
  screen.SetTextMode();
  if (!drawn) return goes_on;
  PrintLogoInformation(bios_name, *drawn);
  return kShowEndsRun;
}

}  // namespace bioslogo::classic
