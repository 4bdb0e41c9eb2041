// SPDX-License-Identifier: GPL-3.0-or-later
// What biostool's commands share: the failure line, reading the image, writing a file in
// one step, the lines of what was done.
#include "biostool/modern.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/bitmap_header.h"
#include "core/format.h"
#include "engine/engine.h"
#include "engine/engine_json.h"
#include "engine/plain_words.h"
#include "files/file_util.h"
#include "files/replacement.h"
#include "files/temp_files.h"
#include "png/png_writer.h"
#include "preview/logo_preview.h"
#include "terminal/console.h"

namespace bioslogo::biostool {

// A name as a message shows it: on one line, no control character reaching the terminal.
std::string Shown(const std::string& name) {
  return engine::PrintableName(name);
}

Exit Fail(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", Shown(name).c_str(), reason.c_str());
  return Exit::kFailure;
}

Exit Fail(const std::string& name, const core::Error& error) {
  return Fail(name, engine::PlainReason(error));
}

// The system's reason in the words of a sentence's middle ("no space left on device").
std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Reads the image whole into `input` (locked while `input` lives when it is to be edited in
// place); false after the failure line.
bool ReadImage(const std::string& name, files::InputFile& input, bool edit) {
  const core::Status read = input.Read(name, files::kMaxImageFileBytes, edit);
  if (!read) Fail(name, ReadFailureWords(core::About(core::Subject::kImage, read.error())));
  return read.ok();
}

namespace {

void TellOtherNames(const std::string& target, const files::PendingReplacement& pending) {
  if (pending.OtherNames() == 1) {
    std::fprintf(stderr, "%s: the other name of this file keeps the old image\n",
                 Shown(target).c_str());
  } else if (pending.OtherNames() > 1) {
    std::fprintf(stderr, "%s: the other %llu names of this file keep the old image\n",
                 Shown(target).c_str(), static_cast<unsigned long long>(pending.OtherNames()));
  }
}

}  // namespace

// Puts `bytes` in the place of `target` (renamed over it in one step, or written through
// when it is a device or a FIFO). `edited`: the image read for an edit in place, which must
// be unchanged; `replace`: whether a file that appears under the name meanwhile is replaced.
Exit WriteOut(const std::string& target, const engine::Bytes& bytes, const files::InputFile* edited,
              bool replace) {
  const bool existed = files::NameExists(target);
  files::PendingReplacement pending;
  core::Status written = pending.Prepare(target, bytes, replace);
  if (written) written = pending.Commit(edited);
  if (!written) return WriteFailed(target, written.error(), existed, replace);
  TellOtherNames(target, pending);
  return Exit::kSuccess;
}

Exit WriteOutAll(const std::vector<Output>& outputs, bool replace) {
  std::vector<files::PendingReplacement> pending(outputs.size());
  std::vector<bool> existed;
  for (size_t i = 0; i < outputs.size(); ++i) {
    existed.push_back(files::NameExists(outputs[i].target));
    if (core::Status prepared = pending[i].Prepare(outputs[i].target, *outputs[i].bytes, replace);
        !prepared) {
      return WriteFailed(outputs[i].target, prepared.error(), existed[i], replace);
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (core::Status committed = pending[i].Commit(); !committed) {
      return WriteFailed(outputs[i].target, committed.error(), existed[i], replace);
    }
    TellOtherNames(outputs[i].target, pending[i]);
  }
  return Exit::kSuccess;
}

void TellOldLogoGone(const std::string& target, std::optional<uint64_t> old_logo, const char* gone,
                     const std::string* kept_in) {
  if (!old_logo) return;
  const std::string keep =
      kept_in != nullptr ? Shown(*kept_in) + " keeps its old logo (`biostool get --raw` saves it)"
                         : "`biostool get --raw` on a copy of the old image keeps it";
  std::fprintf(stderr, "%s: the old logo (%s bytes in another format) was %s; %s\n",
               Shown(target).c_str(), engine::GroupedNumber(*old_logo).c_str(), gone, keep.c_str());
}

std::string OtherFormatWords(uint64_t data_length) {
  return "in another format (" + engine::GroupedNumber(data_length) +
         " bytes), not a bitmap; `biostool get --raw` saves it";
}

std::string PlacementText(uint16_t word) {
  const engine::PlacementChoice* choice = engine::PlacementForWord(word);
  return choice ? std::string(choice->code) + " (" + choice->description + ")"
                : "an unknown placement";
}

// Whether a command ends with a line of what it did: on a terminal, without --quiet. Into a
// pipe or a file nothing is added.
bool SaysWhatWasDone(bool quiet) {
  return !quiet && isatty(STDERR_FILENO) == 1;
}

// The line of what was done; an image that was changed kept its 8-bit sum, and says so.
void SayDone(const std::string& line, bool image_changed) {
  std::fprintf(stderr, "%s%s\n", line.c_str(), image_changed ? ", sum kept" : "");
}

std::vector<uint8_t> FrameRgb(const engine::Frame& frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(frame.indices.size() * 3);
  for (uint8_t v : frame.indices) {
    rgb.insert(rgb.end(), frame.rgb.begin() + 3 * ptrdiff_t{v},
               frame.rgb.begin() + 3 * ptrdiff_t{v} + 3);
  }
  return rgb;
}

// The bitmap that /g writes as a paletted PNG: the same pixels (rows as the preview reads
// them) and the colour table's entries (those the file does not hold before its pixels are
// black, as on the screen). Empty, with the reason, for a logo a PNG does not take.
std::optional<engine::Bytes> LogoBitmapAsPng(const engine::Bytes& bmp, std::string& reason) {
  core::Result<preview::LogoHeader> header = preview::ReadLogoHeader(bmp);
  if (!header) {
    reason = engine::PlainReason(header.error());
    return std::nullopt;
  }
  const core::BitmapHeader fields = core::ReadBitmapHeaderZeroFilled(bmp);
  if (fields.compression != 0) {
    reason = "the logo's pixels are compressed; it can be saved as .bmp only";
    return std::nullopt;
  }
  const uint32_t width = static_cast<uint32_t>(header->width);
  const uint32_t height = static_cast<uint32_t>(header->height);
  if (width == 0 || height == 0 || width > core::kMaxBitmapWidth ||
      height > core::kMaxBitmapHeight) {
    reason = "the logo is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, not a picture of the screen; it can be saved as .bmp only";
    return std::nullopt;
  }
  // Rows top line first; what the file does not hold reads as 0.
  std::vector<uint8_t> pixels(size_t{width} * height, 0);
  uint8_t highest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint64_t row = header->pixel_offset + uint64_t{height - 1 - y} * header->stride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t at = row + x;
      const uint8_t v = at < bmp.size() ? bmp[static_cast<size_t>(at)] : 0;
      pixels[size_t{y} * width + x] = v;
      highest = std::max(highest, v);
    }
  }
  uint32_t colours = fields.clr_used == 0 || fields.clr_used > 256 ? 256 : fields.clr_used;
  colours = std::max(colours, uint32_t{highest} + 1);
  std::vector<uint8_t> colormap(3 * size_t{colours}, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t q = core::kBitmapHeadersBytes + 4 * size_t{i};
    if (q + 4 > header->pixel_offset || q + 4 > bmp.size()) break;
    colormap[3 * i] = bmp[q + 2];
    colormap[3 * i + 1] = bmp[q + 1];
    colormap[3 * i + 2] = bmp[q];
  }
  core::Result<std::vector<uint8_t>> png = png::EncodePaletted(pixels, width, height, colormap);
  if (!png) {
    reason = "the logo cannot be written as a PNG picture";
    return std::nullopt;
  }
  return std::move(*png);
}

bool OutputIsAnInput(const std::string& out, const std::string& in, InputKind kind) {
  const bool standard_input = kind == InputKind::kPicture && in == kStandardInput;
  if (!files::SameFile(out, in, standard_input)) return false;
  Fail(out, "is also an input (" + Shown(in) + "); nothing was written");
  return true;
}

bool OutputsAreOne(const std::string& first, const std::string& second) {
  if (!files::SameFile(second, first)) return false;
  Fail(second, "is also the other output (" + Shown(first) + "); nothing was written");
  return true;
}

bool KeepsExisting(const std::string& out, bool force) {
  if (force || !files::NameExists(out)) return false;
  TellExists(out);
  return true;
}

Exit TellExists(const std::string& out) {
  std::fprintf(stderr, "%s exists; --force replaces it\n", Shown(out).c_str());
  return Exit::kFailure;
}

namespace {

// convert's words: the system's error as it is.
std::string SystemWords(const core::Error& error) {
  switch (error.code) {
    case core::ErrorCode::kCannotOpen:
      return std::string(core::ErrorText(core::ErrorCode::kCannotOpen)) + " (" +
             std::strerror(error.system_error) + ")";
    case core::ErrorCode::kNotRegularFile:
    case core::ErrorCode::kFileTooLarge:
      return ReadFailureWords(error);
    default:  // a directory reads as a read that fails
      return std::string(core::ErrorText(core::ErrorCode::kCannotRead)) + " (" +
             std::strerror(error.system_error) + ")";
  }
}

}  // namespace

namespace {

uint64_t LimitOf(InputKind kind) {
  switch (kind) {
    case InputKind::kImage:
      return files::kMaxImageFileBytes;
    case InputKind::kPicture:
      return files::kMaxPictureFileBytes;
    default:
      return core::kMaxLogoDataBytes;
  }
}

// A BIOS image by its first member's method ("-lh5-" at bytes 2 to 6); logo data has the
// bitmap's file size there, which is never that large.
bool StartsLikeAnImage(const engine::Bytes& bytes) {
  return bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && bytes[4] == 'h' &&
         bytes[6] == '-';
}

}  // namespace

std::string NotShownReason(const core::Error& error) {
  switch (error.code) {
    case core::ErrorCode::kBitmapDepth:
      return "the logo has " + std::to_string(error.value) +
             " bits per pixel; only an 8-bit logo can be shown";
    case core::ErrorCode::kLogoNotBitmap:
    case core::ErrorCode::kBitmapDamaged:
      return std::string("the logo cannot be shown: ") + core::ErrorText(error.code);
    default:
      return engine::PlainReason(error);
  }
}

std::optional<LogoToShow> LogoToShowOf(const std::string& name, engine::Bytes bytes) {
  LogoToShow logo;
  const bool image = StartsLikeAnImage(bytes) || engine::InspectImage(bytes).ok();
  if (image) {
    core::Result<engine::Bytes> data = engine::GetLogoData(bytes);
    if (!data) {
      Fail(name, data.error());
      return std::nullopt;
    }
    logo.data = std::move(*data);
  } else {
    logo.data = std::move(bytes);
  }
  core::Result<engine::Frame> frame = engine::RenderLogoData(logo.data);
  if (!frame) {
    Fail(name, !image && frame.error().code == core::ErrorCode::kLogoNotBitmap
                   ? std::string("neither a BIOS image nor logo data (a logo member unpacked)")
                   : NotShownReason(frame.error()));
    return std::nullopt;
  }
  logo.frame = std::move(*frame);
  return logo;
}

std::optional<std::vector<uint8_t>> ReadInput(const std::string& name, InputKind kind,
                                              ReadWords words) {
  const uint64_t limit = LimitOf(kind);
  if (kind == InputKind::kPicture && name == kStandardInput) {
    std::vector<uint8_t> bytes;
    const core::Status read = files::ReadStandardInput(limit, bytes);
    if (read) return bytes;
    Fail(name, read.error().system_error == ENOTTY
                   ? "standard input is a terminal; pipe the picture in"
                   : ReadFailureWords(core::About(SubjectOf(kind), read.error()), words));
    return std::nullopt;
  }
  files::InputFile input;
  const core::Status read = input.Read(name, limit, false);
  if (read) return input.TakeBytes();
  Fail(name, ReadFailureWords(core::About(SubjectOf(kind), read.error()), words));
  return std::nullopt;
}

core::Subject SubjectOf(InputKind kind) {
  switch (kind) {
    case InputKind::kImage:
      return core::Subject::kImage;
    case InputKind::kPicture:
      return core::Subject::kPicture;
    default:
      return core::Subject::kMember;
  }
}

std::string ReadFailureWords(const core::Error& error, ReadWords words) {
  if (words == ReadWords::kSystem) return SystemWords(error);
  switch (error.code) {
    case core::ErrorCode::kIsDirectory:
      return "is a directory, not a file";
    case core::ErrorCode::kCannotOpen:
      return error.system_error == ENOENT ? std::string("there is no such file")
                                          : "cannot be read: " + SystemReason(error.system_error);
    case core::ErrorCode::kNotRegularFile:
      return "not a regular file";
    case core::ErrorCode::kFileInUse:
      return "the image is in use by another program";
    case core::ErrorCode::kFileTooLarge:
      switch (error.subject) {
        case core::Subject::kPicture:
          return engine::GroupedNumber(error.size) +
                 " bytes is larger than any picture (256 MiB at most)";
        case core::Subject::kMember:
          return engine::GroupedNumber(error.size) + " bytes is too large to be a logo " +
                 kMemberDataBound;
        default:
          return engine::GroupedNumber(error.size) +
                 " bytes is larger than any BIOS image (64 MiB at most)";
      }
    default:
      return "cannot be read: " + SystemReason(error.system_error);
  }
}

Exit WriteFailed(const std::string& target, const core::Error& error, bool existed, bool replace,
                 ReadWords words) {
  if (error.code == core::ErrorCode::kFileChanged) {
    return Fail(target, "the image changed while it was being edited; nothing was written");
  }
  if (!replace && error.system_error == EEXIST) return TellExists(target);
  if (words == ReadWords::kSystem) {
    return Fail(target, error.detail + " (" + std::strerror(error.system_error) + ")");
  }
  return Fail(target, "cannot be written (" + error.detail + ": " +
                          SystemReason(error.system_error) + "); " +
                          (existed ? "it is unchanged" : "nothing was written"));
}

}  // namespace bioslogo::biostool
