// Placeholder until the decoder lands.
#include "lzh/member_reader.h"

#include "lzh/fatal.h"

namespace bioslogo {

void UnpackMember(const std::string&, uint32_t, const std::string&) {
  DecoderFatal("decoder not built yet");
}

}  // namespace bioslogo
