// Placeholder until the encoder lands.
#include "lzh/member_writer.h"

#include "lzh/fatal.h"

namespace bioslogo {

void PackMember(std::string&, std::string&, const std::string&) {
  EncoderFatal("encoder not built yet");
}

}  // namespace bioslogo
