// SPDX-License-Identifier: GPL-3.0-or-later
// biostool clear IMAGE: the logo taken out, the image's 8-bit sum kept.
#include <memory>
#include <optional>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "engine/engine.h"
#include "engine/plain_words.h"
#include "files/file_util.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

struct ClearArgs {
  std::string image;
  std::string output;
  bool has_output = false;  // --output given: the new image goes to `output`, as written
  bool quiet = false;
  bool force = false;
};

// What clear did: "bios.bin: logo taken out", or that there was none.
std::string ClearDoneLine(const std::string& target, bool had_logo) {
  return Shown(target) + (had_logo ? ": logo taken out" : " has no logo; nothing to take out");
}

// A logo that is not the last member cannot be taken out: the chain behind it would have to
// move.
std::string ClearReason(const core::Error& error) {
  if (error.code == ErrorCode::kLogoNotLast) {
    return "the logo cannot be taken out: it is not the last member of the image (at offset " +
           engine::GroupedNumber(error.offset) + "), and the members behind it would have to move";
  }
  return engine::PlainReason(error);
}

Exit RunClear(const ClearArgs& args) {
  const std::string& image_name = args.image;
  const std::string* output = args.has_output ? &args.output : nullptr;
  const bool quiet = args.quiet;
  const bool force = args.force;
  if (output != nullptr &&
      (OutputIsAnInput(*output, image_name) || KeepsExisting(*output, force))) {
    return Exit::kFailure;
  }
  files::InputFile held;
  if (!ReadImage(image_name, held, output == nullptr)) return Exit::kFailure;
  core::Result<engine::Bytes> cleared = engine::ClearLogo(held.bytes());
  if (!cleared) return Fail(image_name, ClearReason(cleared.error()));
  // The old logo, once: one in another format is told once it is gone, and whether there
  // was one decides the line of what was done (the image is read before it is replaced).
  const core::Result<engine::ImageFacts> facts = engine::InspectImage(held.bytes());
  const std::optional<uint64_t> old_logo =
      facts ? engine::LogoInAnotherFormat(*facts) : std::nullopt;
  const bool say = SaysWhatWasDone(quiet);
  const bool had_logo = say && facts && facts->has_logo;
  const std::string& target = output != nullptr ? *output : image_name;
  const Exit code = output != nullptr ? WriteOut(target, *cleared, nullptr, force)
                                      : WriteOut(target, *cleared, &held);
  if (code == Exit::kSuccess) TellOldLogoGone(image_name, old_logo, "removed");
  if (code != Exit::kSuccess || !say) return code;
  SayDone(had_logo ? ClearDoneLine(target, true) : ClearDoneLine(image_name, false), had_logo);
  return code;
}

}  // namespace

void AddClearCommand(Context& context) {
  auto args = std::make_shared<ClearArgs>();
  Context::Command& c =
      context.Add("clear", "take the logo out of IMAGE", [args] { return RunClear(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  CLI::Option* output = c.words.Takes(
      c.app->add_option("--output", args->output, "write the new image here, IMAGE stays"), "FILE",
      kFileTakes);
  output->each([args](const std::string&) { args->has_output = true; });
  c.app->add_flag("--quiet", args->quiet, "no line of what was done");
  c.app->add_flag("--force", args->force, "replace FILE when it exists");
}

}  // namespace bioslogo::biostool
