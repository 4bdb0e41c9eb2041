// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/messages.h"

#include <cinttypes>
#include <cstring>

#include "classic/run_end.h"
#include "core/format.h"
#include "engine/walk_words.h"
#include "preview/logo_preview.h"
#include "terminal/console.h"

namespace bioslogo::classic {

// ---- picture: the bitmap check, the conversion and the logo data files ----

void PrintNotOpen(const std::string& name) {
  terminal::Print("Not open file %s\n\n", name.c_str());
}

void PrintCheckingBitmap(const std::string& bmp_name) {
  terminal::Print("Checking %s file, please wait moment... \n", bmp_name.c_str());
}

bool PrintBitmapRefused(const core::Error& error, const std::string& bmp_name) {
  const char* name = bmp_name.c_str();
  switch (error.code) {
    case core::ErrorCode::kNotBitmap:
      terminal::Print("%s is not a bitmap file\n\n", name);
      return true;
    case core::ErrorCode::kBitmapDepth:
      terminal::Print("%s is a %ubit bitmap file not supported\n\n", name,
                      static_cast<unsigned>(error.value));
      return true;
    case core::ErrorCode::kBitmapTooHigh:
      terminal::Print("The height of the %s bitmap couldn't be larger than 480!\n\n", name);
      return false;
    case core::ErrorCode::kBitmapTooWide:
      terminal::Print("The width of the %s bitmap couldn't be larger than 640!\n\n", name);
      return false;
    case core::ErrorCode::kNotEnoughColours:
      terminal::Print("Not enough colours in %s for the boot messages!\n\n", name);
      return false;
    case core::ErrorCode::kOutOfMemory:
      PrintOutOfMemory();
      return false;
    default:  // kBitmapDamaged
      terminal::Print("%s is a damaged bitmap file\n\n", name);
      return true;
  }
}

void PrintFileNotOpen(const std::string& name) {
  terminal::Print("Not open file %s", name.c_str());
}

void PrintFileNotOpenForUpdate(const std::string& name) {
  terminal::Print("Not open file %s\n", name.c_str());
}

void PrintCouldNotWrite(const std::string& name, int error_number) {
  terminal::Print("Could not write %s: %s\n", name.c_str(), std::strerror(error_number));
}

void PrintOutOfMemory() {
  terminal::Print("Out of memory!");
}

void PrintSignatureNotRestored() {
  terminal::Print("Modified bitmap file not successfully!\n");
}

// ---- preview: the logo shown on the screen ----

void PrintLogoNotShown(const core::Error& error, const std::string& bios_name) {
  if (error.code == core::ErrorCode::kLogoNotBitmap) {
    terminal::Print("The logo in %s is in a format that cannot be shown\n", bios_name.c_str());
    return;
  }
  // Another depth, or headers that do not fit the logo data.
  terminal::Print("This is a %ubit bitmap in %s file not supported\n",
                  static_cast<unsigned>(error.value), bios_name.c_str());
}

void PrintNoVesa() {
  terminal::Print("Not found the device VESA supported!");
}

void PrintLogoInformation(const std::string& bios_name, const preview::DrawnLogo& drawn) {
  terminal::Print(
      "The bitmap build-in the %s file width=%d, hight=%d, wb=%lu, is a %dcolors bitmap\n",
      bios_name.c_str(), drawn.width, drawn.height, static_cast<unsigned long>(drawn.stride),
      drawn.colours);
}

// ---- lzh: the stops of the member reader and the member writer ----

const char* CodecMessage(core::ErrorCode code) {
  switch (code) {
    case core::ErrorCode::kTruncated:
      return kCantReadText;
    case core::ErrorCode::kHeaderChecksum:
      return kHeaderSumErrorText;
    case core::ErrorCode::kBadTable:
      return kBadTableText;
    case core::ErrorCode::kOutOfMemory:
      return kOutOfMemoryText;
    case core::ErrorCode::kCannotWrite:
      return kUnableToWriteText;
    default:
      return core::ErrorText(code);
  }
}

RunStop StopReading(const char* text) {
  terminal::RestoreTextMode();
  terminal::Print("%s\n", text);
  return RunStop{1};
}

// ---- the module chain, the logo insertion and the logo extraction (bios/) ----

void PrintWalkFindings(const bios::WalkResult& walk, const std::string& bios_name) {
  for (const core::Error& finding : walk.findings) {
    const std::string text = engine::WalkFindingText(finding, bios_name);
    if (text.empty()) continue;
    // The screen goes back to text mode first, except for a logo that is not the last.
    if (finding.code != core::ErrorCode::kLogoNotLast) terminal::RestoreTextMode();
    terminal::Print("%s", text.c_str());
  }
}

void PrintNoSpace(const core::Error& error, const std::string& bios_name) {
  const char tag = error.code == core::ErrorCode::kOverSizeLimit ? '8' : 's';
  const uint64_t excess = error.size - error.value + core::kExcessMargin;
  terminal::Print("%c%s has not enough space for adding LOGO (over %" PRIX64 "h bytes)\n", tag,
                  bios_name.c_str(), excess);
  terminal::Print("Failed!\n");
}

void PrintInserted() {
  terminal::Print("Successfully!\n");
}

void PrintInternalCheckFailed(const std::string& bios_name) {
  terminal::Print("Internal check failed: %s is unchanged.\n", bios_name.c_str());
}

void PrintWorkCopyFailure(const char* what, const std::string& work_name, int error,
                          const std::string& bios_name) {
  terminal::Print("Could not %s %s (%s); %s is unchanged.\n", what, work_name.c_str(),
                  std::strerror(error), bios_name.c_str());
}

void PrintImageReadFailure(const std::string& bios_name, int error) {
  terminal::Print("Could not read %s: %s\n", bios_name.c_str(), std::strerror(error));
}

void PrintUnknownMethod(uint8_t method_byte) {
  terminal::PrintErr("Unknown method: %u\n", static_cast<unsigned>(method_byte));
}

void PrintLogoTooLarge(const std::string& bios_name) {
  terminal::RestoreTextMode();
  terminal::Print("The logo in %s is too large to be a logo\n", bios_name.c_str());
}

}  // namespace bioslogo::classic
