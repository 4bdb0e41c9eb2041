// SPDX-License-Identifier: GPL-3.0-or-later
// biostool insert IMAGE PICTURE: any picture in as the logo, converted to the largest size
// that fits where it must be.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "biostool/pictures/picture_input.h"
#include "biostool/usage_words.h"
#include "convert/decode.h"
#include "convert/picture.h"
#include "core/format.h"
#include "core/placement.h"
#include "decoder/client.h"
#include "engine/engine.h"
#include "engine/insert_plan.h"
#include "engine/plain_words.h"
#include "files/file_util.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

struct InsertArgs {
  std::string image;
  std::string picture;
  std::string placement = core::kDefaultPlacement.code;
  bool gray = false;
  bool fit = false;  // --fit: convert any picture, an 8-bit bitmap too, to a size that fits
  std::string output;
  bool has_output = false;     // --output given: the new image goes to `output`, as written
  bool quiet = false;          // no progress line and no line of what was done
  bool no_bios_check = false;  // insert also where the BIOS shows no bitmap logo
  bool force = false;          // --output may replace an existing file
  int colours = 0;             // --colours N: only the size is searched, in N colours
};

// The file an error of the insertion is about: the picture when it says so, else the image.
const std::string& Blamed(const InsertArgs& args, const core::Error& e) {
  return e.subject == core::Subject::kPicture ? args.picture : args.image;
}

// Logo data of at least this many bytes takes long enough to pack for a progress line.
constexpr size_t kProgressFromBytes = 128 * 1024;

// A progress line on standard error while the logo is packed, when that is a terminal; it
// is taken away again when the packing ends. Without a known total (a picture converted and
// fitted, whose size the fit chooses), the line counts what is packed, once that is as much
// as a logo of kProgressFromBytes.
class ProgressLine : public core::PackObserver {
 public:
  ProgressLine(bool shown, std::optional<uint64_t> total_bytes)
      : shown_(shown && total_bytes.value_or(kProgressFromBytes) >= kProgressFromBytes &&
               isatty(STDERR_FILENO) != 0),
        total_kib_(total_bytes ? std::optional<uint64_t>((*total_bytes + 1023) / 1024)
                               : std::nullopt) {}
  ~ProgressLine() override { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void OnWindowStep() override {
    ++steps_;
    const uint64_t packed = steps_ * core::kLh5WindowSize / 1024;
    if (!shown_ || (!total_kib_ && packed < kProgressFromBytes / 1024)) return;
    drawn_ = true;
    if (total_kib_) {
      const uint64_t total = *total_kib_;
      const uint64_t done = packed < total ? packed : total;
      std::fprintf(stderr, "\rpacking the logo: %llu of %llu KiB",
                   static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    } else {
      std::fprintf(stderr, "\rpacking the logo: %llu KiB", static_cast<unsigned long long>(packed));
    }
    std::fflush(stderr);
  }
  void Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  std::optional<uint64_t> total_kib_;
  uint64_t steps_ = 0;
  bool drawn_ = false;
};

// What insert did: "bios.bin: logo photo.png in as 412 x 309 (converted from 1024 x 768),
// 256 colours, f0 (centre); the logo takes 84,100 of 84,735 bytes", the room as info tells
// it of the new image.
std::string InsertDoneLine(const std::string& target, const std::string& picture,
                           const engine::PictureFacts& logo,
                           const std::optional<convert::Size>& converted_from,
                           const std::string& room) {
  std::string line = Shown(target) + ": logo " + Shown(picture) + " in as " +
                     std::to_string(logo.width) + " x " + std::to_string(logo.height);
  if (converted_from) {
    line += " (converted from " + std::to_string(converted_from->width) + " x " +
            std::to_string(converted_from->height) + ")";
  }
  line += ", " + std::to_string(logo.colours) + " colours, " + PlacementText(logo.placement_word) +
          "; " + room;
  return line;
}

// `insert PICTURE IMAGE`: the first file, which is no BIOS image, is a picture, and the second
// a BIOS image.
bool SwappedArguments(const engine::Bytes& first, const engine::Bytes& second) {
  if (!engine::InspectImage(second)) return false;
  if (IsEightBitBitmap(first)) return true;
  // Any other picture: whether the picture decoder takes it (in its own process).
  decoder::DecoderProcess decoder;
  return static_cast<bool>(decoder.Open(first, {convert::Box{16, 16}, convert::kMaxSourcePixels}));
}

std::string PlacementCheck(const std::string& code) {
  return bioslogo::engine::PlacementFromCode(code)
             ? std::string()
             : code + " is not a placement code; the codes are " + core::PlacementCodeList(true);
}

// The placements for `insert --help`, each once, in two groups: the logo alone, and the logo
// with the boot messages. The page's placement list uses the same groups and words.
std::string PlacementHelp() {
  std::string help = "Placements (--placement CODE):\n";
  for (const engine::PlacementGroup& group : engine::PlacementGroups()) {
    help += " " + std::string(group.title) + ":\n";
    for (const engine::PlacementChoice& c : group.placements) {
      std::string line = "  " + std::string(c.code);
      line.resize(8, ' ');
      help += line + c.description + "\n";
    }
  }
  return help;
}

// The line of a board that shows no bitmap logo, before a picture is converted.
Exit BoardRefuses(const InsertArgs& args) {
  return Fail(args.image, std::string(core::ErrorText(ErrorCode::kNoBitmapLogoCode)) +
                              "; --no-bios-check puts it in anyway");
}

// The warning of an image whose BIOS is not known to show a bitmap logo, once the logo is in.
void WarnIfNotKnown(const InsertArgs& args, const engine::ImageFacts& facts) {
  if (args.no_bios_check || facts.bitmap_logo != engine::BitmapLogoSupport::kNotKnown) return;
  std::fprintf(stderr, "%s: warning: %s\n", Shown(args.image).c_str(),
               engine::NotKnownWarning().c_str());
}

// The logo that went in: the new image, the bitmap, the picture's own size when it was
// converted, and the length of its member.
struct Logo {
  engine::Bytes image;
  engine::Bytes bitmap;
  std::optional<convert::Size> converted_from;
  uint64_t member_length = 0;
};

// The failure line of an insertion that failed: about the picture or the image, with the way
// to a size that fits for a bitmap put in as it is, and to fewer colours where not even the
// smallest try fits.
Exit InsertFailed(const InsertArgs& args, const core::Error& e, bool as_it_is) {
  if (as_it_is && (e.code == ErrorCode::kNoRoom || e.code == ErrorCode::kOverSizeLimit)) {
    return Fail(Blamed(args, e),
                engine::PlainReason(e) + "; `--fit` converts the picture to a size that fits");
  }
  // The fewest colours a table takes: 2, or 3 beside the boot messages.
  const std::optional<uint16_t> word = engine::PlacementFromCode(args.placement);
  const uint64_t fewest = word && core::IsWithBootMessages(*word)
                              ? uint64_t{convert::kMinColoursWithMessages}
                              : uint64_t{convert::kMinColours};
  if (e.code == ErrorCode::kLogoDoesNotFit && e.offset > fewest) {
    return Fail(Blamed(args, e), engine::PlainReason(e) + "; `--colours` can go lower");
  }
  return Fail(Blamed(args, e), e);
}

// The picture converted to the largest size and colours that fit, and put in; nothing, after
// the failure line, when it cannot be.
std::optional<Logo> Converted(const InsertArgs& args, const engine::Bytes& picture,
                              const engine::Bytes& image, const engine::ImageFacts& facts,
                              engine::InsertOptions& options) {
  options.member_name = BitmapNameFor(options.member_name);
  FitProgressLine line(!args.quiet);
  // The one insertion at the end packs the logo with a progress line of its own.
  ProgressLine packing(!args.quiet, std::nullopt);
  options.observer = &packing;
  convert::Size source;
  core::Result<engine::FittedLogo> fitted = FitPictureInto(
      picture, image, facts, options, args.colours,
      [&](const engine::FitStep& step) { line.Show(step); }, &source);
  options.observer = nullptr;
  line.Clear();
  packing.Clear();
  if (!fitted) {
    InsertFailed(args, fitted.error(), false);
    return std::nullopt;
  }
  Logo logo;
  logo.image = std::move(fitted->image);
  logo.bitmap = std::move(fitted->fit.bitmap);
  logo.converted_from = source;
  logo.member_length = fitted->fit.member_length;
  return logo;
}

// An 8-bit bitmap put in as it is; nothing, after the failure line, when it cannot be.
std::optional<Logo> AsItIs(const InsertArgs& args, engine::Bytes picture,
                           const engine::Bytes& image, const engine::ImageFacts& facts,
                           engine::InsertOptions& options) {
  ProgressLine progress(!args.quiet, picture.size());
  options.observer = &progress;
  core::Result<engine::InsertedLogo> inserted =
      engine::InsertAsItIs(image, facts, picture, options);
  options.observer = nullptr;
  progress.Clear();
  if (!inserted) {
    InsertFailed(args, inserted.error(), true);
    return std::nullopt;
  }
  Logo logo;
  logo.image = std::move(inserted->image);
  logo.bitmap = std::move(picture);
  logo.member_length = inserted->member_length;
  return logo;
}

// An 8-bit bitmap put in as it is gives up colours to the boot messages' own; the user is
// told how many.
void TellMergedColours(const InsertArgs& args, const engine::Bytes& bitmap,
                       const engine::InsertOptions& options) {
  core::Result<uint32_t> merged = engine::MergedMessageColours(bitmap, options);
  if (merged && *merged > 0) {
    std::fprintf(stderr,
                 "%s: %u colours were merged to make room for the boot messages' black, white "
                 "and gray; `--fit` keeps them apart\n",
                 Shown(args.picture).c_str(), *merged);
  }
}

Exit RunInsert(const InsertArgs& args) {
  std::optional<uint16_t> word = engine::PlacementFromCode(args.placement);
  if (!word) {
    return Fail(args.placement,
                "is not a placement code; the codes are " + core::PlacementCodeList(true));
  }
  // An image edited in place is the one output that is an input.
  if (args.has_output && (OutputIsAnInput(args.output, args.image) ||
                          OutputIsAnInput(args.output, args.picture, InputKind::kPicture) ||
                          KeepsExisting(args.output, args.force))) {
    return Exit::kFailure;
  }
  if (args.colours != 0 && args.colours < convert::kMinColoursWithMessages &&
      core::IsWithBootMessages(*word)) {
    return static_cast<Exit>(UsageFailure(
        "biostool insert", "--colours: the boot messages (a2, a3) need 3 colours or more"));
  }
  files::InputFile held;
  if (!ReadImage(args.image, held, !args.has_output)) return Exit::kFailure;
  const engine::Bytes* image = &held.bytes();
  std::optional<engine::Bytes> picture = ReadInput(args.picture, InputKind::kPicture);
  if (!picture) return Exit::kFailure;

  // The image is inspected once: the board's answer, the room and the old logo come from it.
  core::Result<engine::ImageFacts> facts = engine::InspectImage(*image);
  if (!facts && SwappedArguments(*image, *picture)) {
    std::fprintf(stderr,
                 "%s is a picture, not a BIOS image: the image comes first (biostool insert IMAGE "
                 "PICTURE)\n",
                 Shown(args.image).c_str());
    return Exit::kFailure;
  }

  engine::InsertOptions options;
  options.placement = *word;
  options.gray = args.gray;
  options.exact_info_header = true;
  options.bios_check = !args.no_bios_check;
  // The member carries the picture's name without its directory, as the insertion's does;
  // a converted picture's name ends in ".bmp".
  options.member_name = args.picture == kStandardInput ? "logo.bmp" : files::BaseName(args.picture);
  const engine::InsertPlan plan = engine::PlanInsert(*picture, args.fit || args.colours != 0);
  if (!facts) {
    // No BIOS image of this kind: a bitmap put in as it is tells its own faults first.
    if (!plan.as_it_is) return Fail(args.image, facts.error());
    return InsertFailed(args, engine::AsItIsRefused(*image, *picture, options, facts.error()),
                        true);
  }
  if (!engine::CheckBoard(*facts, options)) return BoardRefuses(args);

  std::optional<Logo> logo = plan.as_it_is
                                 ? AsItIs(args, std::move(*picture), *image, *facts, options)
                                 : Converted(args, *picture, *image, *facts, options);
  if (!logo) return Exit::kFailure;
  if (plan.as_it_is) TellMergedColours(args, logo->bitmap, options);
  const std::string& target = args.has_output ? args.output : args.image;
  const Exit code = args.has_output ? WriteOut(target, logo->image, nullptr, args.force)
                                    : WriteOut(target, logo->image, &held);
  if (code != Exit::kSuccess) return code;
  WarnIfNotKnown(args, *facts);
  TellOldLogoGone(target, engine::LogoInAnotherFormat(*facts), "replaced",
                  args.has_output ? &args.image : nullptr);
  if (!SaysWhatWasDone(args.quiet)) return code;
  std::optional<engine::PictureFacts> made = engine::PictureFactsOf(logo->bitmap);
  if (made) {
    made->placement_word = *word;
    SayDone(InsertDoneLine(
                target, args.picture, *made, logo->converted_from,
                engine::LogoTakesWords(logo->member_length, engine::LargestLogoMember(*facts))),
            true);
  }
  return code;
}

}  // namespace

void AddInsertCommand(Context& context) {
  auto args = std::make_shared<InsertArgs>();
  Context::Command& c =
      context.Add("insert", "put PICTURE into IMAGE as its logo (any picture format)",
                  [args] { return RunInsert(*args); });
  CLI::App* cmd = c.app;
  cmd->add_option("IMAGE", args->image, "the BIOS image")->required();
  cmd->add_option("PICTURE", args->picture, "an 8-bit bitmap, or any picture")->required();
  c.words.Takes(
      cmd->add_option("--placement", args->placement,
                      core::PlacementCodeList(true) + " (default " + core::kDefaultPlacement.code +
                          ": " + core::kDefaultPlacement.description + ")"),
      "CODE", "a placement code (" + core::PlacementCodeList(true) + ")", PlacementCheck);
  cmd->add_flag("--gray", args->gray, "turn the picture gray");
  cmd->add_flag("--fit", args->fit,
                "convert the picture, an 8-bit bitmap too, to the largest size that fits");
  CLI::Option* output = c.words.Takes(
      cmd->add_option("--output", args->output, "write the new image here, IMAGE stays"), "FILE",
      kFileTakes);
  output->each([args](const std::string&) { args->has_output = true; });
  c.words.Takes(cmd->add_option("--colours,--colors", args->colours,
                                "convert in at most N colours, 2 to 256 (default: as many as fit)"),
                "N", "a number of colours from 2 to 256", ColoursCheck);
  cmd->add_flag("--quiet", args->quiet, "no progress line and no line of what was done");
  cmd->add_flag("--no-bios-check", args->no_bios_check,
                "put the logo in also where the BIOS shows no bitmap logo");
  cmd->footer(PlacementHelp());
  cmd->add_flag("--force", args->force, "replace the --output FILE when it exists");
}

}  // namespace bioslogo::biostool
