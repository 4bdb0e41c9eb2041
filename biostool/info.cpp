// SPDX-License-Identifier: GPL-3.0-or-later
// biostool info IMAGE [--json]: the logo, its picture, the board, the free space and the
// largest new logo.
#include <cstdio>
#include <memory>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "engine/engine.h"
#include "engine/engine_json.h"
#include "engine/plain_words.h"
#include "files/file_util.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

// Tells about a BIOS image without changing it, as labelled text lines or as one JSON object.
// RunInfo reads the file, has the engine inspect it once, and takes what it prints from the
// resulting facts. The text lines depend on which facts are present: the logo and its picture are
// optional, and the problem code decides whether the room is told and how the last line reads.
struct InfoArgs {
  std::string image;
  bool json = false;
};

std::string Hex(uint64_t v) {
  // Pads with zeros to eight digits, so 0x1A2B prints as 0x00001A2B. A full 64-bit value needs 2 +
  // 16 characters and the terminator, 19 bytes, which fits in 24.
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(v));
  return std::string(text);
}

// The free space and the room a logo has.
void PrintRoom(const engine::ImageFacts& f) {
  // The free space behind the chain, and the room: the logo's whole member against the
  // largest logo member that the free space and the image's size limit take.
  std::printf("free:     %s bytes of free space at offset %s (%s)%s\n",
              engine::GroupedNumber(f.room).c_str(),
              engine::GroupedNumber(f.new_logo_offset).c_str(), Hex(f.new_logo_offset).c_str(),
              f.resynced ? ", found by resynchronisation" : "");
  std::printf("room:     %s\n", engine::RoomWords(f).c_str());
}

Exit RunInfo(const InfoArgs& args) {
  const std::string& image_name = args.image;
  const bool json = args.json;
  files::InputFile input;
  if (!ReadImage(image_name, input)) return Exit::kFailure;
  const engine::Bytes* image = &input.bytes();
  core::Result<engine::ImageFacts> facts = engine::InspectImage(*image);
  if (!facts) return Fail(image_name, facts.error());
  // Returns before the first text line, so that standard output holds nothing but the JSON.
  if (json) {
    std::fputs(engine::ImageFactsJson(image_name, *facts).c_str(), stdout);
    return Exit::kSuccess;
  }
  const engine::ImageFacts& f = *facts;
  std::printf("image:    %s, %s bytes\n", Shown(image_name).c_str(),
              engine::GroupedNumber(f.image_size).c_str());
  std::printf("sum:      0x%02X, the 8-bit sum of all its bytes (insert and clear keep it)\n",
              f.sum8);
  std::printf("board:    %s\n", engine::BoardWords(f.bitmap_logo).c_str());
  if (f.logo) {
    const engine::MemberFacts& m = *f.logo;
    std::printf("logo:     at offset %s (%s), %s, %s bytes packed, %s bytes unpacked, named %s\n",
                engine::GroupedNumber(m.offset).c_str(), Hex(m.offset).c_str(), m.method.c_str(),
                engine::GroupedNumber(m.packed_size).c_str(),
                engine::GroupedNumber(m.original_size).c_str(),
                engine::ShownMemberName(m.name).c_str());
  } else {
    std::printf("logo:     none\n");
  }
  // Goes from the most known to the least: picture facts, then logo data that decodes but is no
  // bitmap, then data that does not decode. With neither a picture nor a logo no line is printed.
  if (f.picture) {
    const engine::PictureFacts& p = *f.picture;
    std::printf("picture:  %u x %u, %u bits per pixel, %u colours, placement %s\n", p.width,
                p.height, p.bits_per_pixel, p.colours, PlacementText(p.placement_word).c_str());
  } else if (f.logo && f.logo_decodes) {
    std::printf("picture:  %s\n", OtherFormatWords(f.logo->original_size).c_str());
  } else if (f.logo) {
    std::printf("picture:  cannot be read\n");
  }
  // With a problem other than these two, the free and room lines are left out.
  if (f.problem == ErrorCode::kNone || f.problem == ErrorCode::kNoRoom ||
      f.problem == ErrorCode::kNoBitmapLogoCode) {
    PrintRoom(f);
  }
  // Comes before can_take_logo, so that the board's refusal gets its own words and the option that
  // overrides it.
  if (f.problem == ErrorCode::kNoBitmapLogoCode) {
    std::printf("new logo: refused, the board would not show it (--no-bios-check puts it in)\n");
  } else if (f.can_take_logo) {
    std::printf("new logo: can be put in\n");
  } else {
    std::printf("new logo: cannot be put in: %s\n", engine::ProblemWords(f).c_str());
  }
  // An image that cannot take a logo is still a success here; failure is kept for one that cannot
  // be read or inspected.
  return Exit::kSuccess;
}

}  // namespace

void AddInfoCommand(Context& context) {
  // The callback runs after this function has returned, so it holds the arguments by shared_ptr;
  // the options below write into the same object.
  auto args = std::make_shared<InfoArgs>();
  Context::Command& c = context.Add(
      "info", "tell about IMAGE: its logo, the picture, its free space and the largest new logo",
      [args] { return RunInfo(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  c.app->add_flag("--json", args->json, "one JSON object");
}

}  // namespace bioslogo::biostool
