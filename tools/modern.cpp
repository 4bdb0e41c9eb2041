#include "tools/modern.h"
#include "tools/biostool.h"

#include <png.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/engine.h"
#include "app/engine_json.h"
#include "app/file_util.h"
#include "app/plain_words.h"
#include "app/terminal_surface.h"
#include "convert/decode.h"
#include "convert/picture.h"
#include "core/bitmap_header.h"
#include "core/format.h"
#include "decoder/client.h"
#include "preview/logo_preview.h"
#include "tools/picture_input.h"

namespace bioslogo::tools {
namespace {

using app::Bytes;
using core::ErrorCode;

// A name as a message shows it: on one line, no control character reaching the terminal.
std::string Shown(const std::string& name) {
  return app::PrintableName(name);
}

// One failure line: "NAME: reason".
int Fail(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", Shown(name).c_str(), reason.c_str());
  return 1;
}

int Fail(const std::string& name, const core::Error& error) {
  return Fail(name, app::PlainReason(error));
}

// The system's reason in the words of a sentence's middle ("no space left on device").
std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Reads the image whole into `input` (locked while `input` lives when it is to be edited in
// place); false after the failure line.
bool ReadImage(const std::string& name, InputFile& input, bool edit = false) {
  std::optional<ReadFailure> failure = input.Read(name, kMaxImageFileBytes, edit);
  if (failure) Fail(name, ReadFailureWords(*failure, InputKind::kImage));
  return !failure;
}

// Puts `bytes` in the place of `target` (renamed over it in one step, or written through
// when it is a device or a FIFO). `edited`: the image read for an edit in place, which must
// be unchanged; `replace`: whether a file that appears under the name meanwhile is replaced.
int WriteOut(const std::string& target, const Bytes& bytes, const InputFile* edited = nullptr,
             bool replace = true) {
  const bool existed = NameExists(target);
  PendingReplacement pending;
  std::optional<ReplaceFailure> failure = pending.Prepare(target, bytes, replace);
  if (!failure) failure = pending.Commit(edited);
  if (failure && failure->changed) {
    return Fail(target, "the image changed while it was being edited; nothing was written");
  }
  if (failure && !replace && failure->error == EEXIST) return KeepsExisting(target, false);
  if (failure) {
    return Fail(target, std::string("cannot be written (") + failure->what + ": " +
                            SystemReason(failure->error) + "); " +
                            (existed ? "it is unchanged" : "nothing was written"));
  }
  if (pending.OtherNames() > 0) {
    std::fprintf(stderr, "%s: the other %llu names of this file keep the old image\n",
                 Shown(target).c_str(), static_cast<unsigned long long>(pending.OtherNames()));
  }
  return 0;
}

// The old logo's size when it is one that `get` cannot save as a picture (another format):
// an insertion or a clear takes it away, and the user is told how to keep it.
std::optional<uint64_t> LogoInAnotherFormat(const Bytes& image) {
  core::Result<app::ImageFacts> facts = app::InspectImage(image);
  if (!facts || !facts->logo) return std::nullopt;
  if (facts->picture && facts->picture->bits_per_pixel == 8) return std::nullopt;
  return facts->logo->original_size;
}

void TellOldLogoGone(const std::string& image, std::optional<uint64_t> old_logo, const char* gone) {
  if (!old_logo) return;
  std::fprintf(stderr,
               "%s: the old logo (%s bytes in another format) was %s; `biostool get --raw` on a "
               "copy of the old image keeps it\n",
               Shown(image).c_str(), app::GroupedNumber(*old_logo).c_str(), gone);
}

// Errors of InsertLogo that are about the picture; the others are about the image.
bool AboutPicture(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNotBitmap:
    case ErrorCode::kBitmapDamaged:
    case ErrorCode::kBitmapDepth:
    case ErrorCode::kBitmapTooHigh:
    case ErrorCode::kBitmapTooWide:
    case ErrorCode::kNotEnoughColours:
    case ErrorCode::kPictureUnreadable:
    case ErrorCode::kPictureTooLarge:
      return true;
    default:
      return false;
  }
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

// The bitmap that /g writes as a paletted PNG: the same pixels (rows as the preview reads
// them) and the colour table's entries (those the file does not hold before its pixels are
// black, as on the screen). Empty, with the reason, for a logo a PNG does not take.
std::optional<Bytes> BitmapAsPng(const Bytes& bmp, std::string& reason) {
  core::Result<preview::LogoHeader> header = preview::ReadLogoHeader(bmp);
  if (!header) {
    reason = app::PlainReason(header.error());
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
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = colours;
  png_alloc_size_t size = 0;
  Bytes png;
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(),
                                      static_cast<png_int_32>(width), colormap.data()) != 0;
  if (ok) {
    png.resize(size);
    ok = png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(),
                                   static_cast<png_int_32>(width), colormap.data()) != 0;
  }
  png_image_free(&image);
  if (!ok) {
    reason = "the logo cannot be written as a PNG picture";
    return std::nullopt;
  }
  png.resize(size);
  return png;
}

// Whether a bitmap's sides are those of a logo: at most 640 x 480.
bool FitsTheScreen(const Bytes& bitmap) {
  const core::BitmapHeader header = core::ReadBitmapHeaderZeroFilled(bitmap);
  const int64_t width = static_cast<int32_t>(header.width);
  const int64_t height = static_cast<int32_t>(header.height);
  return width <= core::kMaxBitmapWidth &&
         (height < 0 ? -height : height) <= core::kMaxBitmapHeight;
}

std::string PlacementText(uint16_t word) {
  const app::PlacementChoice* choice = app::PlacementForWord(word);
  return choice ? std::string(choice->code) + " (" + choice->description + ")"
                : "an unknown placement";
}

// The board line of `info`: what the board will show.
const char* BoardWords(app::BitmapLogoSupport support) {
  switch (support) {
    case app::BitmapLogoSupport::kShows:
      return "this BIOS shows bitmap logos";
    case app::BitmapLogoSupport::kShowsNone:
      return "this BIOS shows no bitmap logo: a logo put in would not be shown, and some boards "
             "stop on it";
    default:
      return "whether this BIOS shows a bitmap logo is not known";
  }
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

// What insert did: "bios.bin: logo photo.png in as 412 x 309 (converted from 1024 x 768),
// 256 colours, f0 (centre); the member takes 84,100 of 84,735 bytes".
std::string InsertDoneLine(const std::string& target, const std::string& picture,
                           const app::PictureFacts& logo,
                           const std::optional<convert::Size>& converted_from,
                           uint64_t member_length, uint64_t largest_member) {
  std::string line = Shown(target) + ": logo " + Shown(picture) + " in as " +
                     std::to_string(logo.width) + " x " + std::to_string(logo.height);
  if (converted_from) {
    line += " (converted from " + std::to_string(converted_from->width) + " x " +
            std::to_string(converted_from->height) + ")";
  }
  line += ", " + std::to_string(logo.colours) + " colours, " + PlacementText(logo.placement_word) +
          "; the member takes " + app::GroupedNumber(member_length) + " of " +
          app::GroupedNumber(largest_member) + " bytes";
  return line;
}

// What clear did: "bios.bin: logo taken out", or that there was none.
std::string ClearDoneLine(const std::string& target, bool had_logo) {
  return Shown(target) + (had_logo ? ": logo taken out" : " has no logo; nothing to take out");
}

// `insert PICTURE IMAGE`: the first file is a picture and no BIOS image, the second a BIOS
// image.
bool SwappedArguments(const Bytes& first, const Bytes& second) {
  if (app::InspectImage(first) || !app::InspectImage(second)) return false;
  if (IsEightBitBitmap(first)) return true;
  // Any other picture: whether the picture decoder takes it (in its own process).
  decoder::DecoderProcess decoder;
  return static_cast<bool>(decoder.Open(first, {convert::Box{16, 16}, convert::kMaxSourcePixels}));
}

// A logo that is not the last member cannot be taken out: the chain behind it would have to
// move.
std::string ClearReason(const core::Error& error) {
  if (error.code == ErrorCode::kLogoNotLast) {
    return "the logo cannot be taken out: it is not the last member of the image (at offset " +
           app::GroupedNumber(error.offset) + "), and the members behind it would have to move";
  }
  return app::PlainReason(error);
}

}  // namespace

std::optional<Bytes> LogoBitmapAsPng(const Bytes& bitmap, std::string& reason) {
  return BitmapAsPng(bitmap, reason);
}

bool KeepsExisting(const std::string& out, bool force) {
  if (force || !NameExists(out)) return false;
  std::fprintf(stderr, "%s exists; --force replaces it\n", Shown(out).c_str());
  return true;
}

std::string ReadFailureWords(const ReadFailure& failure, InputKind kind) {
  switch (failure.kind) {
    case ReadFailure::Kind::kDirectory:
      return "is a directory, not a file";
    case ReadFailure::Kind::kOpen:
      return failure.error == ENOENT ? std::string("there is no such file")
                                     : "cannot be read: " + SystemReason(failure.error);
    case ReadFailure::Kind::kNotRegular:
      return "not a regular file";
    case ReadFailure::Kind::kInUse:
      return "the image is in use by another program";
    case ReadFailure::Kind::kTooLarge:
      return kind == InputKind::kImage ? app::GroupedNumber(failure.size) +
                                             " bytes is larger than any BIOS image (64 MiB at most)"
                                       : app::GroupedNumber(failure.size) +
                                             " bytes is larger than any picture (256 MiB at most)";
    default:
      return "cannot be read: " + SystemReason(failure.error);
  }
}

int RunInsert(const InsertArgs& args) {
  std::optional<uint16_t> word = app::PlacementFromCode(args.placement);
  if (!word) {
    return Fail(args.placement, "is not a placement code; the codes are f0-f4, f00-f41, a, a2, a3");
  }
  if (args.has_output && KeepsExisting(args.output, args.force)) return 1;
  InputFile held;
  if (!ReadImage(args.image, held, !args.has_output)) return 1;
  const Bytes* image = &held.bytes();
  InputFile picture_file;
  std::optional<ReadFailure> unread = picture_file.Read(args.picture, kMaxPictureFileBytes, false);
  if (unread) return Fail(args.picture, ReadFailureWords(*unread, InputKind::kPicture));
  std::optional<Bytes> picture = picture_file.TakeBytes();
  if (SwappedArguments(*image, *picture)) {
    std::fprintf(stderr,
                 "%s is a picture, not a BIOS image: the image comes first (biostool insert IMAGE "
                 "PICTURE)\n",
                 Shown(args.image).c_str());
    return 1;
  }

  // What the board does with a bitmap logo, told before a picture is converted; an image
  // that cannot take a logo at all says why further on.
  core::Result<app::ImageFacts> facts = app::InspectImage(*image);
  if (facts && facts->can_take_logo && !args.no_bios_check) {
    if (facts->bitmap_logo == app::BitmapLogoSupport::kShowsNone) {
      return Fail(args.image, std::string(core::ErrorText(ErrorCode::kNoBitmapLogoCode)) +
                                  "; --no-bios-check puts it in anyway");
    }
    if (facts->bitmap_logo == app::BitmapLogoSupport::kNotKnown) {
      std::fprintf(stderr,
                   "%s: warning: whether this BIOS shows a bitmap logo is not known; the logo "
                   "is put in all the same\n",
                   Shown(args.image).c_str());
    }
  }

  app::InsertOptions options;
  options.placement = *word;
  options.gray = args.gray;
  options.bios_check = !args.no_bios_check;
  // The member carries the picture's name without its directory, as the insertion's does;
  // a converted picture's name ends in ".bmp".
  options.member_name = BaseName(args.picture);
  Bytes bitmap;
  std::optional<convert::Size> converted_from;
  // An 8-bit bitmap that fits the screen goes in as it is, byte for byte as bioslogo puts it
  // in; every other picture, and any picture with --fit, is converted to the largest size
  // whose logo member fits the room.
  const bool as_it_is = !args.fit && IsEightBitBitmap(*picture) && FitsTheScreen(*picture);
  if (as_it_is) {
    bitmap = std::move(*picture);
  } else {
    options.member_name = BitmapNameFor(options.member_name);
    FitProgressLine line(!args.quiet);
    std::string stopped;
    convert::Size source;
    core::Result<Bytes> converted = ConvertToFit(
        *picture, *image, options, [&](const app::FitStep& step) { line.Show(step); }, stopped,
        &source);
    converted_from = source;
    line.Clear();
    if (!stopped.empty()) return Fail(args.picture, DecoderStoppedWords(stopped));
    if (!converted) {
      return Fail(AboutPicture(converted.error().code) ? args.picture : args.image,
                  converted.error());
    }
    bitmap = std::move(*converted);
  }
  uint64_t member_length = 0;
  core::Result<Bytes> inserted = [&] {
    ProgressLine progress(!args.quiet, bitmap.size());
    options.observer = &progress;
    core::Result<Bytes> result = app::InsertLogo(*image, bitmap, options, &member_length);
    options.observer = nullptr;
    return result;
  }();
  if (!inserted) {
    const core::Error& e = inserted.error();
    if (as_it_is && (e.code == ErrorCode::kNoRoom || e.code == ErrorCode::kOverSizeLimit)) {
      return Fail(args.image,
                  app::PlainReason(e) + "; `--fit` converts the picture to a size that fits");
    }
    return Fail(AboutPicture(e.code) ? args.picture : args.image, e);
  }
  if (as_it_is) {
    core::Result<uint32_t> merged = app::MergedMessageColours(bitmap, options);
    if (merged && *merged > 0) {
      std::fprintf(stderr,
                   "%s: %u colours were merged to make room for the boot messages' black, white "
                   "and gray; `--fit` keeps them apart\n",
                   Shown(args.picture).c_str(), *merged);
    }
  }
  const std::optional<uint64_t> old_logo = LogoInAnotherFormat(*image);
  const std::string& target = args.has_output ? args.output : args.image;
  const int code = args.has_output ? WriteOut(target, *inserted, nullptr, args.force)
                                   : WriteOut(target, *inserted, &held);
  if (code == 0) TellOldLogoGone(args.image, old_logo, "replaced");
  if (code != 0 || !SaysWhatWasDone(args.quiet)) return code;
  core::Result<app::ImageFacts> after = app::InspectImage(*inserted);
  if (facts && after && after->picture) {
    SayDone(InsertDoneLine(target, args.picture, *after->picture, converted_from, member_length,
                           app::LargestLogoMember(*facts)),
            true);
  }
  return code;
}

int RunClear(const std::string& image_name, const std::string* output, bool quiet, bool force) {
  if (output != nullptr && KeepsExisting(*output, force)) return 1;
  InputFile held;
  if (!ReadImage(image_name, held, output == nullptr)) return 1;
  core::Result<Bytes> cleared = app::ClearLogo(held.bytes());
  if (!cleared) return Fail(image_name, ClearReason(cleared.error()));
  const std::optional<uint64_t> old_logo = LogoInAnotherFormat(held.bytes());
  // Whether there was a logo, for the line of what was done (the image is read before it
  // is replaced).
  const bool say = SaysWhatWasDone(quiet);
  const bool had_logo = say && [&] {
    core::Result<app::ImageFacts> facts = app::InspectImage(held.bytes());
    return facts && facts->has_logo;
  }();
  const std::string& target = output != nullptr ? *output : image_name;
  const int code = output != nullptr ? WriteOut(target, *cleared, nullptr, force)
                                     : WriteOut(target, *cleared, &held);
  if (code == 0) TellOldLogoGone(image_name, old_logo, "removed");
  if (code != 0 || !say) return code;
  SayDone(had_logo ? ClearDoneLine(target, true) : ClearDoneLine(image_name, false), had_logo);
  return code;
}

int RunGet(const std::string& image_name, const std::string& out, bool force, bool raw) {
  const std::string ending = out.size() >= 4 ? out.substr(out.size() - 4) : std::string();
  const bool png = EqualsIgnoreCase(ending, ".png");
  if (KeepsExisting(out, force)) return 1;
  InputFile input;
  if (!ReadImage(image_name, input)) return 1;
  const Bytes& image = input.bytes();
  if (raw) {
    core::Result<Bytes> data = app::GetLogoData(image);
    if (!data) return Fail(image_name, data.error());
    return WriteOut(out, *data, nullptr, force);
  }
  core::Result<Bytes> bitmap = app::GetLogoBitmap(image);
  if (!bitmap) {
    const core::Error& error = bitmap.error();
    if (error.code == ErrorCode::kBitmapDepth) {
      return Fail(image_name, "the logo has " + std::to_string(error.value) +
                                  " bits per pixel; only an 8-bit logo can be saved");
    }
    if (error.code == ErrorCode::kLogoNotBitmap || error.code == ErrorCode::kBitmapDamaged) {
      return Fail(image_name,
                  std::string("the logo cannot be saved: ") + core::ErrorText(error.code));
    }
    return Fail(image_name, error);
  }
  if (!png) return WriteOut(out, *bitmap, nullptr, force);
  std::string reason;
  std::optional<Bytes> encoded = BitmapAsPng(*bitmap, reason);
  if (!encoded) return Fail(image_name, reason);
  return WriteOut(out, *encoded, nullptr, force);
}

int RunShow(const std::vector<std::string>& images) {
  // Every image is read and drawn before anything is shown: a failure shows nothing.
  std::vector<std::string> drawn;
  int code = 0;
  int columns = 80;
  int rows = 24;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 2) {
    columns = size.ws_col;
    rows = size.ws_row - 2;
  }
  for (const std::string& name : images) {
    InputFile input;
    if (!ReadImage(name, input)) {
      code = 1;
      continue;
    }
    const Bytes* image = &input.bytes();
    core::Result<app::ImageFacts> facts = app::InspectImage(*image);
    if (!facts) {
      code = Fail(name, facts.error());
      continue;
    }
    if (!facts->has_logo) {
      code = Fail(name, core::ErrorText(ErrorCode::kNoLogo));
      continue;
    }
    core::Result<app::Frame> frame = app::RenderImageLogo(*image);
    if (!frame) {
      code = Fail(name, frame.error());
      continue;
    }
    if (code != 0) continue;
    std::vector<uint8_t> rgb;
    rgb.reserve(frame->indices.size() * 3);
    for (uint8_t v : frame->indices) {
      rgb.insert(rgb.end(), frame->rgb.begin() + 3 * ptrdiff_t{v},
                 frame->rgb.begin() + 3 * ptrdiff_t{v} + 3);
    }
    std::string caption = Shown(name) + ": ";
    if (facts->picture) {
      const app::PictureFacts& p = *facts->picture;
      caption += std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                 std::to_string(p.colours) + " colours, " + PlacementText(p.placement_word);
    } else {
      caption += "a logo that cannot be shown";
    }
    drawn.push_back(app::RenderForTerminal(rgb, columns, rows) + "\n" + caption + "\n");
  }
  if (code != 0) return code;
  for (const std::string& text : drawn) std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int RunInfo(const std::string& image_name, bool json) {
  InputFile input;
  if (!ReadImage(image_name, input)) return 1;
  const Bytes* image = &input.bytes();
  core::Result<app::ImageFacts> facts = app::InspectImage(*image);
  if (!facts) return Fail(image_name, facts.error());
  if (json) {
    std::fputs(app::ImageFactsJson(image_name, *facts).c_str(), stdout);
    return 0;
  }
  const app::ImageFacts& f = *facts;
  auto hex = [](uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  std::printf("image:    %s, %s bytes\n", Shown(image_name).c_str(),
              app::GroupedNumber(f.image_size).c_str());
  std::printf("sum:      0x%02X, the 8-bit sum of all its bytes (insert and clear keep it)\n",
              f.sum8);
  std::printf("board:    %s\n", BoardWords(f.bitmap_logo));
  if (f.logo) {
    const app::MemberFacts& m = *f.logo;
    std::printf("logo:     at offset %s (%s), %s, %s bytes packed, %s bytes unpacked, named %s\n",
                app::GroupedNumber(m.offset).c_str(), hex(m.offset).c_str(), m.method.c_str(),
                app::GroupedNumber(m.packed_size).c_str(),
                app::GroupedNumber(m.original_size).c_str(), app::ShownMemberName(m.name).c_str());
  } else {
    std::printf("logo:     none\n");
  }
  if (f.picture) {
    const app::PictureFacts& p = *f.picture;
    std::printf("picture:  %u x %u, %u bits per pixel, %u colours, placement %s\n", p.width,
                p.height, p.bits_per_pixel, p.colours, PlacementText(p.placement_word).c_str());
  } else if (f.logo) {
    std::printf("picture:  cannot be read\n");
  }
  if (f.problem == ErrorCode::kNone || f.problem == ErrorCode::kNoRoom) {
    // The free space behind the chain, and the largest logo member that it and the image's
    // size limit take: two numbers under their own names.
    std::printf("free:     %s bytes of free space at offset %s (%s)%s\n",
                app::GroupedNumber(f.room).c_str(), app::GroupedNumber(f.new_logo_offset).c_str(),
                hex(f.new_logo_offset).c_str(), f.resynced ? ", found by resynchronisation" : "");
    const uint64_t largest = app::LargestLogoMember(f);
    if (largest > 0) {
      std::printf("largest:  %s bytes is the largest logo member this image takes\n",
                  app::GroupedNumber(largest).c_str());
    } else {
      std::printf("largest:  this image takes no logo member at all\n");
    }
  }
  if (f.can_take_logo && f.bitmap_logo == app::BitmapLogoSupport::kShowsNone) {
    std::printf("new logo: refused, the board would not show it (--no-bios-check puts it in)\n");
  } else if (f.can_take_logo) {
    std::printf("new logo: can be put in\n");
  } else {
    std::printf("new logo: cannot be put in: %s\n", app::ProblemWords(f).c_str());
  }
  return 0;
}

int RunWalkJson(const std::string& image_name) {
  InputFile input;
  if (!ReadImage(image_name, input)) return 1;
  const Bytes* image = &input.bytes();
  core::Result<std::vector<app::MemberFacts>> members = app::ListMembers(*image);
  if (!members) return Fail(image_name, members.error());
  std::fputs(app::MembersJson(image_name, *members).c_str(), stdout);
  return 0;
}

}  // namespace bioslogo::tools
