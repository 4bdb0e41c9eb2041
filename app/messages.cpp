/*
 * Turns error codes and failure details into the text the user sees. CodecMessage hands its text
 * back for the caller to print, while the functions after it print at once and return. Text mode
 * has to come back before a message, so the functions that need it call RestoreTextMode ahead of
 * Print.
 */
#include "app/messages.h"

#include <cinttypes>
#include <cstring>

#include "app/console.h"
#include "core/format.h"

namespace bioslogo::app {

// ---- the codec (lzh/) ----
const char* CodecMessage(core::ErrorCode code) {
  // A cut-short input shares its text with an unreadable file. The text carries no line end:
  // StopReading in member_files.cpp adds it after restoring text mode.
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

// ---- the module chain, the logo insertion and the logo extraction (bios/) ----

void PrintWalkFindings(const bios::WalkResult& walk, const std::string& bios_name) {
  const char* name = bios_name.c_str();
  for (const core::Error& finding : walk.findings) {
    switch (finding.code) {
      case core::ErrorCode::kChainChecksum:
        RestoreTextMode();
        Print("Checksum error,file %s error!\n", name);
        break;
      case core::ErrorCode::kHeaderSizeZero:
        RestoreTextMode();
        Print("Headersize=0,file %s error!\n", name);
        break;
      case core::ErrorCode::kBadAttribute:
        RestoreTextMode();
        Print("position 19 not be 20h, file %s error!\n", name);
        break;
      case core::ErrorCode::kBadLevel:
        RestoreTextMode();
        Print("position 20 not be 1, file %s error!\n", name);
        break;
      case core::ErrorCode::kNoLogo:
        RestoreTextMode();
        Print("The %s bios has no added logo!\n", name);
        break;
      // Unlike the cases above, this one leaves the screen mode as it is.
      case core::ErrorCode::kLogoNotLast:
        // No line end follows it.
        Print("Bios Error:The placement of Logo is not at the last!");
        break;
      // A finding with another code prints nothing, and the loop goes on to the next one.
      default:
        break;
    }
  }
}

void PrintNoSpace(const core::Error& error, const std::string& bios_name) {
  const char tag = error.code == core::ErrorCode::kOverSizeLimit ? '8' : 's';
  // With size 5200h and value 5000h the message shows 200h plus the margin, in uppercase hex.
  const uint64_t excess = error.size - error.value + core::kExcessMargin;
  Print("%c%s has not enough space for adding LOGO (over %" PRIX64 "h bytes)\n", tag,
        bios_name.c_str(), excess);
  Print("Failed!\n");
}

void PrintInserted() {
  Print("Successfully!\n");
}

// `what` is the verb phrase between "Could not" and the work name, so it must read on from there.
// `error` is an errno value taken by the caller, since later library calls may overwrite errno.
void PrintWorkCopyFailure(const char* what, const std::string& work_name, int error,
                          const std::string& bios_name) {
  Print("Could not %s %s (%s); %s is unchanged.\n", what, work_name.c_str(), std::strerror(error),
        bios_name.c_str());
}

void PrintImageReadFailure(const std::string& bios_name, int error) {
  Print("Could not read %s: %s\n", bios_name.c_str(), std::strerror(error));
}

void PrintUnknownMethod(uint8_t method_byte) {
  PrintErr("Unknown method: %u\n", static_cast<unsigned>(method_byte));
}

void PrintLogoTooLarge(const std::string& bios_name) {
  RestoreTextMode();
  Print("The logo in %s is too large to be a logo\n", bios_name.c_str());
}

}  // namespace bioslogo::app
