// SPDX-License-Identifier: GPL-3.0-or-later
// bioslogo's texts: the messages that the runs print for the outcomes of the libraries,
// byte for byte. The libraries return codes and findings (core/result.h); here each becomes
// its message, with the moment the screen returns to text mode. One section a layer; the
// runs decide what happens next.
#pragma once

#include <cstdint>
#include <string>

#include "bios/module_chain.h"
#include "classic/run_end.h"
#include "core/result.h"

namespace bioslogo::preview {
struct DrawnLogo;
}

namespace bioslogo::classic {

// ---- picture: the bitmap check, the conversion and the logo data files ----

// "Not open file %s\n\n": a file the run needs (the insertion's bitmap, the BIOS file, the
// working copy, the member file) cannot be opened; the usage text follows where the run says
// so.
void PrintNotOpen(const std::string& name);
// "Checking %s file, please wait moment... \n".
void PrintCheckingBitmap(const std::string& bmp_name);
// The message of a bitmap that the check or the conversion refused (kNotBitmap,
// kBitmapDamaged, kBitmapDepth, kBitmapTooHigh, kBitmapTooWide, kNotEnoughColours,
// kOutOfMemory). True when the usage text follows it. The run ends with exit code 0.
bool PrintBitmapRefused(const core::Error& error, const std::string& bmp_name);
// "Not open file %s", without a line end: a file of the picture steps cannot be created
// (exit code 1), or logo data cannot be read.
void PrintFileNotOpen(const std::string& name);
// "Not open file %s\n": logo data cannot be opened for update.
void PrintFileNotOpenForUpdate(const std::string& name);
// "Could not write %s: %s\n" with the reason of `error_number`: a file of the picture
// steps was created but not filled (exit code 1).
void PrintCouldNotWrite(const std::string& name, int error_number);
// "Out of memory!", without a line end.
void PrintOutOfMemory();
// "Modified bitmap file not successfully!\n": /g could not restore the signature (exit
// code 1).
void PrintSignatureNotRestored();

// ---- preview: the logo shown on the screen ----

// Why a logo is not shown (kLogoNotBitmap, kBitmapDamaged, kBitmapDepth), printed in text
// mode; the run waits as after a shown logo and goes on.
void PrintLogoNotShown(const core::Error& error, const std::string& bios_name);
// "Not found the device VESA supported!", without a line end.
void PrintNoVesa();
// The information line after Esc on a shown logo.
void PrintLogoInformation(const std::string& bios_name, const preview::DrawnLogo& drawn);

// ---- lzh: the stops of the member reader and the member writer ----

// The texts of the member reader's and the member writer's stops. Each is printed with a
// line break on standard output, and the run ends with exit code 1.
inline constexpr char kCantReadText[] = "Can't read";
inline constexpr char kHeaderSumErrorText[] = "Header sum error";
inline constexpr char kBadTableText[] = "Bad table";
inline constexpr char kUnableToWriteText[] = "Unable to write";  // a file took fewer bytes
inline constexpr char kCantWriteText[] = "Can't write";  // a member file's seek, error or close
inline constexpr char kCantOpenTemporaryText[] = "Can't open temporary file";
inline constexpr char kOutOfMemoryText[] = "Out of memory.";

// The text of a stop of the codec (lzh/) for its error code: kTruncated "Can't read",
// kHeaderChecksum "Header sum error", kBadTable "Bad table", kOutOfMemory "Out of memory.",
// kCannotWrite "Unable to write". Other codes do not come from the codec; they get the
// plain words of core::ErrorText.
const char* CodecMessage(core::ErrorCode code);

// A stop of the member reader: the screen back in text mode, the text and a line break; the
// run stops with exit code 1.
RunStop StopReading(const char* text);

// ---- the module chain, the logo insertion and the logo extraction (bios/) ----

// The walk's findings in their order, with the image's name as messages show it. The
// header findings and "no added logo" return the screen to text mode first.
void PrintWalkFindings(const bios::WalkResult& walk, const std::string& bios_name);

// The refusal of a member that does not fit (kNoRoom: 's', kOverSizeLimit: '8'), with the
// excess over the room or the limit, then "Failed!\n".
void PrintNoSpace(const core::Error& error, const std::string& bios_name);

// "Successfully!\n": the image holds the new logo member.
void PrintInserted();

// "Internal check failed: %s is unchanged.\n": the new image did not give back the logo
// data that was packed.
void PrintInternalCheckFailed(const std::string& bios_name);

// A read or write of the working copy that failed: "Could not write ..." or "Could not read
// the member for ...", naming the image that stays unchanged.
void PrintWorkCopyFailure(const char* what, const std::string& work_name, int error,
                          const std::string& bios_name);

// A read of the image that failed.
void PrintImageReadFailure(const std::string& bios_name, int error);

// A logo member of a method the member reader does not know, on standard error; the run
// goes on with empty logo data.
void PrintUnknownMethod(uint8_t method_byte);

// Logo data declared larger than any logo: text mode first, then the message.
void PrintLogoTooLarge(const std::string& bios_name);

}  // namespace bioslogo::classic
