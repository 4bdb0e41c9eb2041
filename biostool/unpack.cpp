// SPDX-License-Identifier: GPL-3.0-or-later
// biostool unpack IMAGE OFFSET OUTPUT: decodes the member whose header stands at OFFSET of
// IMAGE into OUTPUT. The member is decoded whole in memory, bounded as `get` bounds a logo,
// before OUTPUT is written in one step: a member that does not decode leaves every file as it
// was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "core/format.h"
#include "engine/plain_words.h"
#include "files/file_util.h"
#include "lzh/member_reader.h"

namespace bioslogo::biostool {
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

struct UnpackArgs {
  std::string image;
  std::string offset;
  std::string output;
  bool force = false;
};

// Why the member at `offset` gives no data, in the words of a failure line.
std::string UnpackReason(const core::Error& error, uint32_t offset, size_t image_size) {
  const std::string member = "the member at offset " + engine::GroupedNumber(offset);
  if (offset >= image_size) {
    return "there is no member at offset " + engine::GroupedNumber(offset) + ": the image has " +
           engine::GroupedNumber(image_size) + " bytes";
  }
  if (error.code == core::ErrorCode::kMemberTooLarge) {
    return member + " declares " + engine::GroupedNumber(error.value) +
           " bytes: too large to be a logo " + kMemberDataBound;
  }
  return member + " cannot be decoded: " + engine::PlainReason(error);
}

Exit RunUnpack(const UnpackArgs& args) {
  if (OutputIsAnInput(args.output, args.image) || KeepsExisting(args.output, args.force)) {
    return Exit::kFailure;
  }
  files::InputFile input;
  if (!ReadImage(args.image, input)) return Exit::kFailure;
  const uint32_t offset = *ParseOffset(args.offset);
  core::Result<lzh::UnpackedMember> member =
      lzh::UnpackMember(input.bytes(), offset, core::kMaxLogoDataBytes);
  if (!member) return Fail(args.image, UnpackReason(member.error(), offset, input.bytes().size()));
  if (member->end_of_archive) {
    return Fail(args.image, "there is no member at offset " + engine::GroupedNumber(offset) +
                                ": the chain of members ends there");
  }
  if (member->unknown_method) {
    const core::Error unknown =
        core::MakeError(core::ErrorCode::kUnknownMethod, member->method_byte);
    return Fail(args.image, UnpackReason(unknown, offset, input.bytes().size()));
  }
  return WriteOut(args.output, member->data, nullptr, args.force);
}

}  // namespace

void AddUnpackCommand(Context& context) {
  auto args = std::make_shared<UnpackArgs>();
  Context::Command& c = context.Add("unpack", "decode the member at OFFSET of IMAGE",
                                    [args] { return RunUnpack(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  c.words.Takes(
      c.app->add_option("OFFSET", args->offset, "where the member's header stands")->required(),
      "OFFSET", "an offset", [](const std::string& text) {
        return ParseOffset(text) ? std::string() : text + " is not an offset";
      });
  c.app->add_option("OUTPUT", args->output, "the file to write")->required();
  c.app->add_flag("--force", args->force, "replace an existing output file");
  c.words.TellTheWholeLine();
}

}  // namespace bioslogo::biostool
