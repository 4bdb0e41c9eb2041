// bioslogo's words for the errors of the libraries: each code that reaches a message maps
// to the exact text that bioslogo prints, kept here in one place.
#pragma once

#include "core/result.h"

namespace bioslogo::app {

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

}  // namespace bioslogo::app
