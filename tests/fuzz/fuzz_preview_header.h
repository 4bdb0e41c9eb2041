// SPDX-License-Identifier: GPL-3.0-or-later
// One input of the preview fuzz target, shared with the regression replay: the preview over
// arbitrary logo data on a memory screen. The last byte chooses the granularity that the
// screen reports (bits 0 to 2) and a screen without the extension (bit 5). Nothing is
// written to disk; a broken promise of the preview stops the process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/result.h"
#include "preview/logo_preview.h"
#include "preview/memory_surface.h"

namespace bioslogo::fuzz {

inline void FuzzPreviewHeader(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> logo(data, size);
  preview::MemorySurface screen;
  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  const uint16_t granularities[] = {64, 4, 16, 0, 1, 32, 8, 0xFFFF};
  screen.SetGranularity(granularities[choice & 7]);
  screen.SetExtensionPresent((choice & 0x20) == 0);

  core::Result<preview::LogoHeader> header = preview::ReadLogoHeader(logo);
  core::Result<preview::DrawnLogo> drawn = preview::DrawLogo(logo, screen);
  if (!header) {
    // Logo data that is not drawn leaves the screen untouched.
    if (drawn || drawn.error().code != header.error().code || !screen.Operations().empty())
      std::abort();
    return;
  }
  if (drawn) {
    if (drawn->width != header->width || drawn->height != header->height ||
        drawn->stride != header->stride || drawn->colours != 256 || !screen.InGraphicsMode())
      std::abort();
  } else if (drawn.error().code != core::ErrorCode::kNoVesa || (choice & 0x20) == 0) {
    std::abort();
  }
}

}  // namespace bioslogo::fuzz
