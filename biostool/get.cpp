// SPDX-License-Identifier: GPL-3.0-or-later
// biostool get IMAGE OUT: the logo saved as an 8-bit bitmap, a paletted PNG, or its data as
// stored.
#include <strings.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "biostool/command.h"
#include "biostool/modern.h"
#include "biostool/usage_words.h"
#include "engine/engine.h"
#include "files/file_util.h"

namespace bioslogo::biostool {
namespace {

using core::ErrorCode;

// Saves the logo of a BIOS image to a file, in one of three forms. AddGetCommand binds the options
// to a GetArgs that it shares with the run callback, so the parsed values are there when RunGet
// starts. RunGet settles the names before it reads the image, then writes the stored data (--raw),
// or asks the engine for a bitmap and writes that as it is or encoded as a PNG.
struct GetArgs {
  std::string image;
  std::string out;
  bool force = false;
  bool raw = false;
};

bool EndsWithIgnoreCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // The length test must come first: with a text shorter than the suffix the pointer would start
  // before the string. For "logo.PNG" and ".png", n is 4 and the comparison starts at index 4.
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// An empty string means the name is good; otherwise the result is the complaint that RunGet puts
// behind "OUT: ".
std::string PictureNameCheck(const std::string& name) {
  return EndsWithIgnoreCase(name, ".bmp") || EndsWithIgnoreCase(name, ".png")
             ? std::string()
             : name + " does not end in .bmp or .png";
}

Exit RunGet(const GetArgs& args) {
  // Without --raw the file is a picture, and its ending says which kind.
  const std::string wrong = args.raw ? std::string() : PictureNameCheck(args.out);
  if (!wrong.empty()) return static_cast<Exit>(UsageFailure("biostool get", "OUT: " + wrong));
  const std::string& image_name = args.image;
  const std::string& out = args.out;
  const bool force = args.force;
  const bool png = EndsWithIgnoreCase(out, ".png");
  // Both checks print their own line, so only the exit code is left to return. --force lifts the
  // second but not the first: OUT may never be the image itself.
  if (OutputIsAnInput(out, image_name) || KeepsExisting(out, force)) return Exit::kFailure;
  files::InputFile input;
  if (!ReadImage(image_name, input)) return Exit::kFailure;
  const engine::Bytes& image = input.bytes();
  if (args.raw) {
    core::Result<engine::Bytes> data = engine::GetLogoData(image);
    if (!data) return Fail(image_name, data.error());
    return WriteOut(out, *data, nullptr, force);
  }
  core::Result<engine::Bytes> bitmap = engine::GetLogoBitmap(image);
  if (!bitmap) {
    const core::Error& error = bitmap.error();
    if (error.code == ErrorCode::kBitmapDepth) {
      return Fail(image_name, "the logo has " + std::to_string(error.value) +
                                  " bits per pixel; only an 8-bit logo can be saved");
    }
    // Fetched only for its length: data that unpacks but is no bitmap gets a line with its size
    // and the way to save it with --raw.
    core::Result<engine::Bytes> data = engine::GetLogoData(image);
    if (error.code == ErrorCode::kLogoNotBitmap && data) {
      return Fail(image_name,
                  "the logo cannot be saved as a picture: it is " + OtherFormatWords(data->size()));
    }
    if (error.code == ErrorCode::kLogoNotBitmap || error.code == ErrorCode::kBitmapDamaged) {
      return Fail(image_name,
                  std::string("the logo cannot be saved: ") + core::ErrorText(error.code));
    }
    return Fail(image_name, error);
  }
  if (!png) return WriteOut(out, *bitmap, nullptr, force);
  std::string reason;
  // On failure `reason` holds the words for the line, for example that compressed pixels can be
  // saved as .bmp only.
  std::optional<engine::Bytes> encoded = LogoBitmapAsPng(*bitmap, reason);
  if (!encoded) return Fail(image_name, reason);
  return WriteOut(out, *encoded, nullptr, force);
}

}  // namespace

void AddGetCommand(Context& context) {
  auto args = std::make_shared<GetArgs>();
  // OUT's ending is checked once --raw is known.
  Context::Command& c = context.Add("get", "save the logo of IMAGE as OUT (.bmp or .png)",
                                    [args] { return RunGet(*args); });
  c.app->add_option("IMAGE", args->image, "the BIOS image")->required();
  c.app->add_option("OUT", args->out, "the picture to write: NAME.bmp or NAME.png")->required();
  c.app->add_flag("--force", args->force, "replace OUT when it exists");
  c.app->add_flag("--raw", args->raw,
                  "save the logo's data as stored, in any format (OUT may have any name)");
}

}  // namespace bioslogo::biostool
