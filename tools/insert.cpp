// SPDX-License-Identifier: GPL-3.0-or-later
// biostool insert IMAGE PICTURE: any picture in as the logo, converted to the largest size
// that fits where it must be.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "convert/decode.h"
#include "convert/picture.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "core/placement.h"
#include "decoder/client.h"
#include "engine/engine.h"
#include "engine/plain_words.h"
#include "files/file_util.h"
#include "tools/command.h"
#include "tools/modern.h"
#include "tools/pictures/picture_input.h"

namespace bioslogo::tools {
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
};

// The file an error of the insertion is about: the picture when it says so, else the image.
const std::string& Blamed(const InsertArgs& args, const core::Error& e) {
  return e.subject == core::Subject::kPicture ? args.picture : args.image;
}

// Logo data of at least this many bytes takes long enough to pack for a progress line.
constexpr size_t kProgressFromBytes = 128 * 1024;

// A progress line on standard error while the logo is packed, when that is a terminal; it
// is taken away again when the packing ends.
class ProgressLine : public core::PackObserver {
 public:
  ProgressLine(bool shown, uint64_t total_bytes)
      : shown_(shown && total_bytes >= kProgressFromBytes && isatty(STDERR_FILENO) != 0),
        total_kib_((total_bytes + 1023) / 1024) {}
  ~ProgressLine() override { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void OnWindowStep() override {
    ++steps_;
    if (!shown_) return;
    drawn_ = true;
    const uint64_t done = std::min<uint64_t>(steps_ * core::kLh5WindowSize / 1024, total_kib_);
    std::fprintf(stderr, "\rpacking the logo: %llu of %llu KiB",
                 static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_kib_));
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
  uint64_t total_kib_;
  uint64_t steps_ = 0;
  bool drawn_ = false;
};

// Whether a bitmap's sides are those of a logo: at most 640 x 480.
bool FitsTheScreen(const engine::Bytes& bitmap) {
  const core::BitmapHeader header = core::ReadBitmapHeaderZeroFilled(bitmap);
  const int64_t height = header.signed_height;
  return header.signed_width <= int64_t{core::kMaxBitmapWidth} &&
         (height < 0 ? -height : height) <= core::kMaxBitmapHeight;
}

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

// `insert PICTURE IMAGE`: the first file is a picture and no BIOS image, the second a BIOS
// image.
bool SwappedArguments(const engine::Bytes& first, const engine::Bytes& second) {
  if (engine::InspectImage(first) || !engine::InspectImage(second)) return false;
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

// What the board does with a bitmap logo, told before a picture is converted: true after
// the failure line when it shows none (and no --no-bios-check); a warning when that is not
// known. An image that cannot take a logo at all says why further on.
bool BoardRefuses(const InsertArgs& args, const core::Result<engine::ImageFacts>& facts) {
  if (!facts || !facts->can_take_logo || args.no_bios_check) return false;
  if (facts->bitmap_logo == engine::BitmapLogoSupport::kShowsNone) {
    Fail(args.image, std::string(core::ErrorText(ErrorCode::kNoBitmapLogoCode)) +
                         "; --no-bios-check puts it in anyway");
    return true;
  }
  if (facts->bitmap_logo == engine::BitmapLogoSupport::kNotKnown) {
    std::fprintf(stderr,
                 "%s: warning: whether this BIOS shows a bitmap logo is not known; the logo "
                 "is put in all the same\n",
                 Shown(args.image).c_str());
  }
  return false;
}

// The bitmap that goes in, and the picture's own size when it was converted.
struct Logo {
  engine::Bytes bitmap;
  std::optional<convert::Size> converted_from;
  bool as_it_is = false;
};

// The logo made of `picture`; nothing, after the failure line, when it cannot be made.
std::optional<Logo> LogoOf(const InsertArgs& args, engine::Bytes picture,
                           const engine::Bytes& image, engine::InsertOptions& options) {
  // An 8-bit bitmap that fits the screen goes in as it is, byte for byte as bioslogo puts it
  // in; every other picture, and any picture with --fit, is converted to the largest size
  // whose logo member fits the room.
  Logo logo;
  logo.as_it_is = !args.fit && IsEightBitBitmap(picture) && FitsTheScreen(picture);
  if (logo.as_it_is) {
    logo.bitmap = std::move(picture);
  } else {
    options.member_name = BitmapNameFor(options.member_name);
    FitProgressLine line(!args.quiet);
    std::string stopped;
    convert::Size source;
    core::Result<engine::Bytes> converted = ConvertToFit(
        picture, image, options, [&](const engine::FitStep& step) { line.Show(step); }, stopped,
        &source);
    logo.converted_from = source;
    line.Clear();
    if (!stopped.empty()) {
      Fail(args.picture, DecoderStoppedWords(stopped));
      return std::nullopt;
    }
    if (!converted) {
      Fail(Blamed(args, converted.error()), converted.error());
      return std::nullopt;
    }
    logo.bitmap = std::move(*converted);
  }
  return logo;
}

// The failure line of an insertion that failed: about the picture or the image, with the way
// to a size that fits for a bitmap put in as it is.
Exit InsertFailed(const InsertArgs& args, const core::Error& e, bool as_it_is) {
  if (as_it_is && (e.code == ErrorCode::kNoRoom || e.code == ErrorCode::kOverSizeLimit)) {
    return Fail(args.image,
                engine::PlainReason(e) + "; `--fit` converts the picture to a size that fits");
  }
  return Fail(Blamed(args, e), e);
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
  files::InputFile held;
  if (!ReadImage(args.image, held, !args.has_output)) return Exit::kFailure;
  const engine::Bytes* image = &held.bytes();
  std::optional<engine::Bytes> picture = ReadInput(args.picture, InputKind::kPicture);
  if (!picture) return Exit::kFailure;
  if (SwappedArguments(*image, *picture)) {
    std::fprintf(stderr,
                 "%s is a picture, not a BIOS image: the image comes first (biostool insert IMAGE "
                 "PICTURE)\n",
                 Shown(args.image).c_str());
    return Exit::kFailure;
  }

  core::Result<engine::ImageFacts> facts = engine::InspectImage(*image);
  if (BoardRefuses(args, facts)) return Exit::kFailure;

  engine::InsertOptions options;
  options.placement = *word;
  options.gray = args.gray;
  options.exact_info_header = true;
  // The inspection has decoded the BIOS's code already: the insertion looks again only
  // where its answer is a refusal (an image that cannot take a logo says so that way).
  options.bios_check = !args.no_bios_check &&
                       (!facts || facts->bitmap_logo == engine::BitmapLogoSupport::kShowsNone);
  // The member carries the picture's name without its directory, as the insertion's does;
  // a converted picture's name ends in ".bmp".
  options.member_name = args.picture == kStandardInput ? "logo.bmp" : files::BaseName(args.picture);
  std::optional<Logo> logo = LogoOf(args, std::move(*picture), *image, options);
  if (!logo) return Exit::kFailure;
  const engine::Bytes& bitmap = logo->bitmap;
  const bool as_it_is = logo->as_it_is;
  core::Result<engine::Bytes> inserted = [&] {
    ProgressLine progress(!args.quiet, bitmap.size());
    options.observer = &progress;
    core::Result<engine::Bytes> result = engine::InsertLogo(*image, bitmap, options);
    options.observer = nullptr;
    return result;
  }();
  if (!inserted) return InsertFailed(args, inserted.error(), as_it_is);
  if (as_it_is) TellMergedColours(args, bitmap, options);
  const std::optional<uint64_t> old_logo = LogoInAnotherFormat(*image);
  const std::string& target = args.has_output ? args.output : args.image;
  const Exit code = args.has_output ? WriteOut(target, *inserted, nullptr, args.force)
                                    : WriteOut(target, *inserted, &held);
  if (code == Exit::kSuccess) TellOldLogoGone(args.image, old_logo, "replaced");
  if (code != Exit::kSuccess || !SaysWhatWasDone(args.quiet)) return code;
  core::Result<engine::ImageFacts> after = engine::InspectImage(*inserted);
  if (facts && after && after->picture) {
    SayDone(InsertDoneLine(target, args.picture, *after->picture, logo->converted_from,
                           engine::RoomWords(*after)),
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
  cmd->add_flag("--quiet", args->quiet, "no progress line and no line of what was done");
  cmd->add_flag("--no-bios-check", args->no_bios_check,
                "put the logo in also where the BIOS shows no bitmap logo");
  cmd->footer(PlacementHelp());
  cmd->add_flag("--force", args->force, "replace the --output FILE when it exists");
}

}  // namespace bioslogo::tools
