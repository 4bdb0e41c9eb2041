// biostool unpack IMAGE OFFSET OUTPUT: decodes the member whose header stands at OFFSET of
// IMAGE into OUTPUT, as the get and display runs do.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/member_files.h"
#include "tools/biostool.h"
#include "tools/modern.h"

namespace bioslogo {
namespace {

// Decimal, or hexadecimal after "0x" or "0X"; nothing else, and nothing above 32 bits.
std::optional<uint32_t> ParseOffset(const std::string& text) {
  unsigned base = 10;
  size_t at = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  if (at == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

int BiostoolUnpack(int argc, char** argv, bool force) {
  std::optional<uint32_t> offset;
  if (argc == 3) offset = ParseOffset(argv[1]);
  if (!offset) return -1;  // a usage error: biostool says what the command takes
  if (tools::KeepsExisting(argv[2], force)) return 1;
  app::UnpackMemberToFile(argv[0], *offset, argv[2]);
  return 0;
}

}  // namespace bioslogo
