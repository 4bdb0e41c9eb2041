#include "app/messages.h"

namespace bioslogo::app {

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

}  // namespace bioslogo::app
