// SPDX-License-Identifier: GPL-3.0-or-later
// biostool unpack IMAGE OFFSET OUTPUT: decodes the member whose header stands at OFFSET of
// IMAGE into OUTPUT, as the get and display runs do.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bioslogo/member_files.h"
#include "tools/command.h"
#include "tools/modern.h"

namespace bioslogo::tools {
namespace {

// Decimal, or hexadecimal after "0x" or "0X"; nothing else, and nothing above 32 bits.
std::optional<uint32_t> ParseOffset(const std::string& text) {
  unsigned base = 10;
  size_t at = 0;
  // The prefix counts only with a character after it. A bare "0x" stays in base 10, where the "x"
  // is refused as a digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  // Only an empty text ends here, as a prefix is skipped only when something follows it.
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
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit sum cannot wrap however long the text is. "4294967296" stands at 429496729 after
    // nine digits, and the tenth takes it one past the limit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

struct UnpackArgs {
  std::string image;
  // Kept as typed, so that a refusal can quote it; RunUnpack turns it into a number.
  std::string offset;
  std::string output;
  bool force = false;
};

Exit RunUnpack(const UnpackArgs& args) {
  if (OutputIsAnInput(args.output, args.image) || KeepsExisting(args.output, args.force)) {
    return Exit::kFailure;
  }
  // The parsed offset is used without a test, so args.offset must already have passed the check
  // that AddUnpackCommand attaches to OFFSET.
  const app::RunStatus decoded =
      app::DecodeMemberToFile(args.image, *ParseOffset(args.offset), args.output, !args.force);
  return decoded ? Exit::kSuccess : ExitOf(decoded.stop());
}

}  // namespace

void AddUnpackCommand(Context& context) {
  auto args = std::make_shared<UnpackArgs>();
  Context::Command& c = context.Add("unpack", "decode the member at OFFSET of IMAGE",
                                    [args] { return RunUnpack(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  // An empty string from the check means the text is accepted. It calls the same ParseOffset as
  // RunUnpack, so the two cannot disagree; "12g" gives "12g is not an offset".
  c.words.Takes(
      c.app->add_option("OFFSET", args->offset, "where the member's header stands")->required(),
      "OFFSET", "an offset", [](const std::string& text) {
        return ParseOffset(text) ? std::string() : text + " is not an offset";
      });
  c.app->add_option("OUTPUT", args->output, "the file to write")->required();
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::tools
