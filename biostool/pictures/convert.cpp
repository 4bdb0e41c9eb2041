// SPDX-License-Identifier: GPL-3.0-or-later
// biostool convert INPUT OUTPUT.bmp [options]: any picture as a logo bitmap. The picture is
// decoded (shrunk while it loads) into the logo box and its colours are chosen for an 8-bit
// table by the picture decoder program, in its box (decoder/); the bitmap is written beside
// OUTPUT under a temporary name, then renamed over it, so a failure or Ctrl-C leaves no
// file. With --fit IMAGE the size is the largest whose
// logo member fits the image's room; --preview writes the screen as the preview draws it.
//
// Exit codes: 0 done, 1 failure ("NAME: reason" on standard error, nothing on standard
// output), 2 a usage error.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "biostool/pictures/picture_input.h"
#include "biostool/usage_words.h"
#include "convert/decode.h"
#include "convert/quantise.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "core/placement.h"
#include "core/result.h"
#include "engine/engine.h"
#include "engine/fit_search.h"
#include "engine/plain_words.h"
#include "files/file_util.h"
#include "files/replacement.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

struct ConvertArgs {
  std::string input;
  std::string output;
  std::string size;  // WxH
  int colours = convert::kMaxColours;
  bool no_dither = false;
  bool gray = false;
  bool messages = false;
  std::string fit_image;
  std::string placement = core::kDefaultPlacement.code;
  std::string preview;
  bool quiet = false;
  bool force = false;  // OUTPUT and the preview may replace existing files
};

std::optional<uint16_t> PlacementWord(const std::string& code) {
  // "a" alone is /a's own code; convert takes the codes with a position.
  if (core::SamePlacementCode(code, core::kShortCodeWithMessages)) return std::nullopt;
  return engine::PlacementFromCode(code);
}

// Whether a file name ends in `ending` (".bmp"), ASCII letters in either case.
bool EndsIn(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  return name.size() > n && files::EqualsIgnoreCase(name.substr(name.size() - n), ending);
}

// "WxH" with 1 <= W <= 640 and 1 <= H <= 480.
// WxH as written, of any size; nothing for what is no size.
std::optional<convert::Box> ParseAnyBox(const std::string& text) {
  unsigned w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) {
    return std::nullopt;
  }
  if (w < 1 || h < 1) return std::nullopt;
  return convert::Box{w, h};
}

std::optional<convert::Box> ParseBox(const std::string& text) {
  std::optional<convert::Box> box = ParseAnyBox(text);
  if (!box || box->width > core::kMaxBitmapWidth || box->height > core::kMaxBitmapHeight) {
    return std::nullopt;
  }
  return box;
}

// Why a --size is not taken: it is no size, or one larger than the screen.
std::string SizeCheck(const std::string& text) {
  if (ParseBox(text)) return std::string();
  if (ParseAnyBox(text)) {
    return text + " is larger than 640 x 480; a size is WxH, at most 640x480";
  }
  return text + " is not a size; a size is WxH, at most 640x480";
}

// An error in plain words: the engine's, but for the fit, which convert says with more of its
// numbers.
std::string Words(const core::Error& e) {
  switch (e.code) {
    case ErrorCode::kLogoDoesNotFit:
      return "not even a small picture fits: the smallest logo needs " +
             engine::GroupedNumber(e.size) + " bytes; " + engine::LargestLogoWords(e.value);
    default:
      return engine::PlainReason(e);
  }
}

// ---- the command ----

// What convert chose, on a terminal: "logo.bmp: photo.jpg of 1024 x 768 as 412 x 309, 256
// colours, the largest whose logo member bios.bin takes".
std::string ConvertDoneLine(const ConvertArgs& args, convert::Size source, convert::Size made,
                            uint32_t colours) {
  std::string line = args.output + ": " + args.input + " of " + std::to_string(source.width) +
                     " x " + std::to_string(source.height) + " as " + std::to_string(made.width) +
                     " x " + std::to_string(made.height) + ", " + std::to_string(colours) +
                     " colours";
  if (!args.fit_image.empty()) {
    line += ", the largest whose logo member " + args.fit_image + " takes";
  } else if (!(source == made)) {
    line += ", shrunk to fit " + (args.size.empty() ? std::string("640x480") : args.size);
  }
  return line;
}

// The files to write: OUTPUT's bytes (a .png OUTPUT holds the same pixels and colour table
// as a paletted PNG) and the preview's, when asked for.
Exit FilesOf(const ConvertArgs& args, const engine::Bytes& bitmap, uint16_t placement,
             engine::Bytes& written, std::optional<engine::Bytes>& preview) {
  if (!args.preview.empty()) {
    core::Result<engine::Bytes> png = PreviewPng(bitmap, placement);
    if (!png) return Fail(args.preview, Words(png.error()));
    preview = std::move(png.value());
  }

  // A .png OUTPUT holds the same pixels and colour table as a paletted PNG.
  written = bitmap;
  if (EndsIn(args.output, ".png")) {
    std::string reason;
    std::optional<engine::Bytes> png = LogoBitmapAsPng(bitmap, reason);
    if (!png) return Fail(args.output, reason);
    written = std::move(*png);
  }

  return Exit::kSuccess;
}

// Both files are complete before either takes its place.
Exit WriteBoth(const ConvertArgs& args, const engine::Bytes& written,
               const std::optional<engine::Bytes>& preview) {
  auto failed = [&](const std::string& target, const core::Error& error) {
    return WriteFailed(target, error, true, args.force, ReadWords::kSystem);
  };
  files::PendingReplacement out;
  if (core::Status f = out.Prepare(args.output, written, args.force); !f) {
    return failed(args.output, f.error());
  }
  std::optional<files::PendingReplacement> shown;
  if (preview) {
    shown.emplace();
    if (core::Status f = shown->Prepare(args.preview, *preview, args.force); !f) {
      return failed(args.preview, f.error());
    }
  }
  if (core::Status f = out.Commit(); !f) return failed(args.output, f.error());
  if (shown) {
    if (core::Status f = shown->Commit(); !f) return failed(args.preview, f.error());
  }

  return Exit::kSuccess;
}

// The summary on standard output, and on a terminal the line of what was chosen.
void TellWhatWasMade(const ConvertArgs& args, const engine::Bytes& bitmap, size_t written_size,
                     convert::Size source) {
  const core::BitmapHeader header = core::ReadBitmapHeaderZeroFilled(bitmap);
  std::printf("%s: %u x %u, %u colours, %s bytes\n", Shown(args.output).c_str(), header.width,
              header.height, header.clr_used, engine::GroupedNumber(written_size).c_str());
  if (isatty(STDERR_FILENO) == 1) {
    std::fprintf(
        stderr, "%s\n",
        ConvertDoneLine(args, source, {header.width, header.height}, header.clr_used).c_str());
  }
}

convert::QuantiseOptions QuantiseOptionsOf(const ConvertArgs& args, uint16_t placement) {
  convert::QuantiseOptions quantise;
  quantise.colours = args.colours;
  quantise.dither = !args.no_dither;
  quantise.gray = args.gray;
  quantise.message_colours = args.messages || core::IsWithBootMessages(placement);
  return quantise;
}

// The fit target of --fit IMAGE; false after the failure line.
bool FitTargetFor(const ConvertArgs& args, uint16_t placement,
                  std::optional<engine::FitTarget>& fit) {
  std::optional<engine::Bytes> image =
      ReadInput(args.fit_image, InputKind::kImage, ReadWords::kSystem);
  if (!image) return false;
  engine::InsertOptions insert;
  insert.placement = placement;
  // The bitmap goes in under its own name, which is part of the member's length.
  insert.member_name = BitmapNameFor(files::BaseName(args.output));
  core::Result<engine::FitTarget> target = engine::FitTargetOf(std::move(*image), insert);
  if (!target) {
    Fail(args.fit_image, Words(target.error()));
    return false;
  }
  fit = std::move(target.value());
  return true;
}

// An output that is the picture, the --fit image or the other output is refused first.
bool WritesAnInput(const ConvertArgs& args) {
  for (const std::string* out : {&args.output, &args.preview}) {
    if (out->empty()) continue;
    if (OutputIsAnInput(*out, args.input, InputKind::kPicture) ||
        (!args.fit_image.empty() && OutputIsAnInput(*out, args.fit_image))) {
      return true;
    }
  }
  return !args.preview.empty() && OutputsAreOne(args.output, args.preview);
}

Exit RunConvert(const ConvertArgs& args) {
  if (convert::kMinColoursWithMessages > args.colours &&
      (args.messages || core::IsWithBootMessages(*PlacementWord(args.placement)))) {
    return static_cast<Exit>(UsageFailure("biostool convert",
                                          "--colours: the boot messages (--messages, a2, a3) "
                                          "need 3 colours or more"));
  }
  convert::Box box;
  if (!args.size.empty()) box = *ParseBox(args.size);
  const uint16_t placement = *PlacementWord(args.placement);
  const convert::QuantiseOptions quantise = QuantiseOptionsOf(args, placement);

  if (WritesAnInput(args)) return Exit::kFailure;
  if (KeepsExisting(args.output, args.force)) return Exit::kFailure;
  if (!args.preview.empty() && KeepsExisting(args.preview, args.force)) return Exit::kFailure;
  std::optional<engine::Bytes> input =
      ReadInput(args.input, InputKind::kPicture, ReadWords::kSystem);
  if (!input) return Exit::kFailure;

  std::optional<engine::FitTarget> fit;
  if (!args.fit_image.empty() && !FitTargetFor(args, placement, fit)) return Exit::kFailure;

  decoder::DecoderProcess decoder;
  // A stop of the decoder is the picture's too: its error carries the decoder's reason.
  auto picture_failed = [&](const core::Error& e) { return Fail(args.input, Words(e)); };
  core::Result<decoder::PictureFacts> picture =
      decoder.Open(*input, {box, convert::kMaxSourcePixels});
  if (!picture) return picture_failed(picture.error());

  engine::Bytes bitmap;
  if (fit) {
    FitProgressLine line(!args.quiet);
    core::Result<engine::FitResult> found =
        FitPicture(decoder, picture->size, *fit, quantise,
                   [&](const engine::FitStep& step) { line.Show(step); });
    line.Clear();
    if (!found) {
      // The room of the --fit image that not even a small picture fits, or the picture.
      if (found.error().subject == core::Subject::kImage) {
        return Fail(args.fit_image, Words(found.error()));
      }
      return picture_failed(found.error());
    }
    bitmap = std::move(found->bitmap);
  } else {
    core::Result<engine::Bytes> made = decoder.Bitmap({picture->size, quantise});
    if (!made) return picture_failed(made.error());
    bitmap = std::move(made.value());
  }

  std::optional<engine::Bytes> preview;
  engine::Bytes written;
  Exit step = FilesOf(args, bitmap, placement, written, preview);
  if (step == Exit::kSuccess) step = WriteBoth(args, written, preview);
  if (step != Exit::kSuccess) return step;

  if (!args.quiet) TellWhatWasMade(args, bitmap, written.size(), picture->source);
  return Exit::kSuccess;
}

// convert's placement codes: those with a position ("a" alone is the insertion's).
std::string ConvertPlacementCheck(const std::string& text) {
  if (PlacementWord(text)) return std::string();
  return text + " is not a placement code of convert; the codes are " +
         core::PlacementCodeList(false);
}

// Declares the command's arguments and options on `app` (a subcommand of a larger front end
// takes them the same way), filling `args` when it parses; `words` learns what each takes.
void AddConvertOptions(CLI::App& app, CommandWords& words, ConvertArgs& args) {
  app.add_option("INPUT", args.input, "the picture (PNG, JPEG, GIF, WebP, TIFF, BMP, ...)")
      ->required();
  words.Takes(app.add_option("OUTPUT", args.output,
                             "the picture to write: NAME.bmp an 8-bit bitmap, NAME.png an 8-bit "
                             "paletted PNG")
                  ->required(),
              "OUTPUT", "a picture name ending in .bmp or .png", [](const std::string& text) {
                return EndsIn(text, ".bmp") || EndsIn(text, ".png")
                           ? std::string()
                           : text +
                                 " does not end in .bmp (an 8-bit bitmap) or .png (an 8-bit "
                                 "paletted PNG)";
              });
  words.Takes(
      app.add_option("--size", args.size, "a smaller box than 640x480 to fit the picture into"),
      "WxH", "a size WxH, at most 640x480", SizeCheck);
  words.Takes(app.add_option("--colours,--colors", args.colours,
                             "colours of the table, 2 to 256 (default 256)"),
              "N", "a number of colours from 2 to 256", ColoursCheck);
  app.add_flag("--no-dither", args.no_dither, "no error diffusion between the colours");
  app.add_flag("--gray", args.gray, "a gray picture");
  app.add_flag("--messages", args.messages,
               "black, white and gray of the boot messages in the table exactly");
  words.Takes(app.add_option("--fit", args.fit_image,
                             "the largest size whose logo member this BIOS image takes"),
              "IMAGE", "a BIOS image");
  words.Takes(
      app.add_option("--placement", args.placement,
                     core::PlacementCodeList(false) + " (default " + core::kDefaultPlacement.code +
                         "; " + core::CodesWithBootMessages() + " imply --messages)"),
      "CODE", "a placement code (" + core::PlacementCodeList(false) + ")", ConvertPlacementCheck);
  words.Takes(app.add_option("--preview", args.preview,
                             "also write the screen as the preview draws it (640 x 480 PNG)"),
              "FILE", "a file name for the PNG picture of the screen", [](const std::string& text) {
                return EndsIn(text, ".png") ? std::string() : text + " does not end in .png";
              });
  app.add_flag("--quiet", args.quiet, "no progress line and no summary");
  app.add_flag("--force", args.force, "replace OUTPUT (and the preview) when they exist");
}

}  // namespace

void AddConvertCommand(Context& context) {
  auto args = std::make_shared<ConvertArgs>();
  Context::Command& c = context.Add("convert", "any picture as an 8-bit logo bitmap",
                                    [args] { return RunConvert(*args); });
  AddConvertOptions(*c.app, c.words, *args);
}

}  // namespace bioslogo::biostool
