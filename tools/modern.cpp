#include "tools/modern.h"

#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

#include "app/engine.h"
#include "app/engine_json.h"
#include "app/file_util.h"
#include "app/plain_words.h"
#include "app/terminal_surface.h"
#include "core/byte_order.h"
#include "core/format.h"
#include "tools/picture_input.h"

namespace bioslogo::tools {
namespace {

using app::Bytes;

// One failure line: "NAME: reason".
int Fail(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), reason.c_str());
  return 1;
}

int Fail(const std::string& name, const core::Error& error) {
  return Fail(name, app::PlainReason(error));
}

// The whole file, or the reason it cannot be read.
std::optional<Bytes> ReadFile(const std::string& name, std::string& reason) {
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = "is a directory";
    return std::nullopt;
  }
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  Bytes bytes;
  uint8_t block[1 << 15];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  bool failed = std::ferror(f) != 0;
  int saved = errno;
  std::fclose(f);
  if (failed) {
    reason = std::string("cannot be read: ") + std::strerror(saved);
    return std::nullopt;
  }
  return bytes;
}

int WriteOut(const std::string& target, const Bytes& bytes) {
  std::optional<ReplaceFailure> failure = ReplaceFileWithBytes(target, bytes);
  if (failure) {
    return Fail(target, std::string(failure->what) + ": " + std::strerror(failure->error) +
                            "; it is unchanged");
  }
  return 0;
}

std::string BaseName(const std::string& path) {
  size_t at = path.find_last_of("/\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool EndsWithIgnoreCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && EqualsIgnoreCase(text.substr(text.size() - n), suffix);
}

// A progress line on a terminal while the logo is packed.
class ProgressLine : public core::PackObserver {
 public:
  ProgressLine(bool shown, uint64_t total_bytes)
      : shown_(shown), steps_((total_bytes + core::kLh5WindowSize - 1) / core::kLh5WindowSize) {}
  ~ProgressLine() override {
    if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
  }
  void OnWindowStep() override {
    ++done_;
    if (!shown_) return;
    drawn_ = true;
    std::fprintf(stderr, "\rpacking the logo: %llu of %llu KiB",
                 static_cast<unsigned long long>(done_ * core::kLh5WindowSize / 1024),
                 static_cast<unsigned long long>(steps_ * core::kLh5WindowSize / 1024));
    std::fflush(stderr);
  }

 private:
  bool shown_;
  uint64_t steps_;
  uint64_t done_ = 0;
  bool drawn_ = false;
};

// The pixels and colours of a bitmap as /g writes it, as a paletted PNG.
std::optional<Bytes> BitmapAsPng(const Bytes& bmp) {
  if (bmp.size() < core::kBitmapHeadersBytes) return std::nullopt;
  const uint32_t off_bits = core::ReadLe32(bmp.data() + 10);
  const uint32_t width = core::ReadLe32(bmp.data() + 18) & 0xFFFF;
  const uint32_t height = core::ReadLe32(bmp.data() + 22) & 0xFFFF;
  const uint32_t clr_used = core::ReadLe32(bmp.data() + 46);
  const uint32_t colours = clr_used == 0 || clr_used > 256 ? 256 : clr_used;
  const uint32_t stride = (width + 3) / 4 * 4;
  if (width == 0 || height == 0 || off_bits < core::kBitmapHeadersBytes + 4 * colours) {
    return std::nullopt;
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = colours;
  std::vector<uint8_t> colormap(3 * size_t{colours});
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* q = bmp.data() + core::kBitmapHeadersBytes + 4 * size_t{i};
    colormap[3 * i] = q[2];
    colormap[3 * i + 1] = q[1];
    colormap[3 * i + 2] = q[0];
  }
  // Rows top line first; what the file does not hold reads as 0.
  std::vector<uint8_t> pixels(size_t{width} * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint64_t row = off_bits + uint64_t{height - 1 - y} * stride;
    for (uint32_t x = 0; x < width; ++x) {
      uint64_t at = row + x;
      uint8_t v = at < bmp.size() ? bmp[at] : 0;
      pixels[size_t{y} * width + x] = v < colours ? v : 0;
    }
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(),
                                 static_cast<png_int_32>(width), colormap.data())) {
    return std::nullopt;
  }
  Bytes png(size);
  bool ok = png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(),
                                      static_cast<png_int_32>(width), colormap.data()) != 0;
  png_image_free(&image);
  if (!ok) return std::nullopt;
  png.resize(size);
  return png;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

}  // namespace

int RunInsert(const InsertArgs& args) {
  std::optional<uint16_t> word = app::PlacementFromCode(args.placement);
  if (!word) return Fail(args.placement, "not a placement code (f0 to f4, f00 to f41, a, a2, a3)");
  std::string reason;
  std::optional<Bytes> image = ReadFile(args.image, reason);
  if (!image) return Fail(args.image, reason);
  std::optional<Bytes> picture = ReadFile(args.picture, reason);
  if (!picture) return Fail(args.picture, reason);

  app::InsertOptions options;
  options.placement = *word;
  options.gray = args.gray;
  options.member_name = BaseName(args.picture);
  Bytes bitmap;
  if (IsEightBitBitmap(*picture)) {
    bitmap = std::move(*picture);
  } else {
    core::Result<Bytes> converted = ConvertToFit(*picture, *image, options);
    if (!converted) return Fail(args.picture, converted.error());
    bitmap = std::move(*converted);
    options.member_name = BitmapNameFor(options.member_name);
  }
  ProgressLine progress(!args.quiet && isatty(STDERR_FILENO) != 0, bitmap.size());
  options.observer = &progress;
  core::Result<Bytes> inserted = app::InsertLogo(*image, bitmap, options);
  if (!inserted) {
    const core::ErrorCode code = inserted.error().code;
    const bool about_image = code == core::ErrorCode::kNoRoom ||
                             code == core::ErrorCode::kOverSizeLimit ||
                             code == core::ErrorCode::kLogoNotLast ||
                             code == core::ErrorCode::kChainChecksum ||
                             code == core::ErrorCode::kHeaderSizeZero ||
                             code == core::ErrorCode::kBadAttribute ||
                             code == core::ErrorCode::kBadLevel ||
                             code == core::ErrorCode::kVerifyFailed;
    return Fail(about_image ? args.image : args.picture, inserted.error());
  }
  return WriteOut(args.output.empty() ? args.image : args.output, *inserted);
}

int RunClear(const std::string& image_name, const std::string& output) {
  std::string reason;
  std::optional<Bytes> image = ReadFile(image_name, reason);
  if (!image) return Fail(image_name, reason);
  core::Result<Bytes> cleared = app::ClearLogo(*image);
  if (!cleared) return Fail(image_name, cleared.error());
  return WriteOut(output.empty() ? image_name : output, *cleared);
}

int RunGet(const std::string& image_name, const std::string& out, bool force) {
  const bool png = EndsWithIgnoreCase(out, ".png");
  if (!png && !EndsWithIgnoreCase(out, ".bmp")) {
    std::fprintf(stderr, "%s: the output must end in .bmp or .png\n", out.c_str());
    return 2;
  }
  if (!force && FileExists(out)) return Fail(out, "exists already (--force replaces it)");
  std::string reason;
  std::optional<Bytes> image = ReadFile(image_name, reason);
  if (!image) return Fail(image_name, reason);
  core::Result<Bytes> bitmap = app::GetLogoBitmap(*image);
  if (!bitmap) return Fail(image_name, bitmap.error());
  if (!png) return WriteOut(out, *bitmap);
  std::optional<Bytes> encoded = BitmapAsPng(*bitmap);
  if (!encoded) return Fail(image_name, "the logo cannot be written as a PNG picture");
  return WriteOut(out, *encoded);
}

int RunShow(const std::vector<std::string>& images) {
  int code = 0;
  int columns = 80;
  int rows = 24;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 2) {
    columns = size.ws_col;
    rows = size.ws_row - 2;
  }
  for (const std::string& name : images) {
    std::string reason;
    std::optional<Bytes> image = ReadFile(name, reason);
    if (!image) {
      code = Fail(name, reason);
      continue;
    }
    core::Result<app::ImageFacts> facts = app::InspectImage(*image);
    core::Result<app::Frame> frame = app::RenderImageLogo(*image);
    if (!facts || !frame) {
      code = Fail(name, facts ? frame.error() : facts.error());
      continue;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(frame->indices.size() * 3);
    for (uint8_t v : frame->indices) {
      rgb.push_back(frame->rgb[3 * size_t{v}]);
      rgb.push_back(frame->rgb[3 * size_t{v} + 1]);
      rgb.push_back(frame->rgb[3 * size_t{v} + 2]);
    }
    std::string drawn = app::RenderForTerminal(rgb, columns, rows);
    std::fwrite(drawn.data(), 1, drawn.size(), stdout);
    std::string caption = name + ": ";
    if (!facts->has_logo) {
      caption += "no logo";
    } else if (facts->picture) {
      const app::PictureFacts& p = *facts->picture;
      const app::PlacementChoice* choice = app::PlacementForWord(p.placement_word);
      caption += std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                 std::to_string(p.colours) + " colours, " +
                 (choice ? std::string(choice->code) + " (" + choice->words + ")" : "unknown placement");
    } else {
      caption += "a logo that cannot be shown";
    }
    std::printf("\n%s\n", caption.c_str());
  }
  return code;
}

int RunInfo(const std::string& image_name, bool json) {
  std::string reason;
  std::optional<Bytes> image = ReadFile(image_name, reason);
  if (!image) return Fail(image_name, reason);
  core::Result<app::ImageFacts> facts = app::InspectImage(*image);
  if (!facts) return Fail(image_name, facts.error());
  if (json) {
    std::fputs(app::ImageFactsJson(image_name, *facts).c_str(), stdout);
    return 0;
  }
  const app::ImageFacts& f = *facts;
  auto hex = [](uint64_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  std::printf("image:    %s, %s bytes\n", image_name.c_str(), app::GroupedNumber(f.image_size).c_str());
  if (f.logo) {
    const app::MemberFacts& m = *f.logo;
    std::printf("logo:     at offset %s (%s), %s, %s bytes packed, %s bytes unpacked, named %s\n",
                app::GroupedNumber(m.offset).c_str(), hex(m.offset).c_str(), m.method.c_str(),
                app::GroupedNumber(m.packed_size).c_str(),
                app::GroupedNumber(m.original_size).c_str(), m.name.c_str());
  } else {
    std::printf("logo:     none\n");
  }
  if (f.picture) {
    const app::PictureFacts& p = *f.picture;
    const app::PlacementChoice* choice = app::PlacementForWord(p.placement_word);
    std::printf("picture:  %u x %u, %u bits per pixel, %u colours, placement %s (%s)\n", p.width,
                p.height, p.bits_per_pixel, p.colours, choice ? choice->code : "?",
                choice ? choice->words : "unknown");
  }
  std::printf("room:     %s bytes for a new logo at offset %s (%s)%s\n",
              app::GroupedNumber(f.room).c_str(), app::GroupedNumber(f.new_logo_offset).c_str(),
              hex(f.new_logo_offset).c_str(), f.resynced ? ", found by resynchronisation" : "");
  if (f.can_take_logo) {
    std::printf("new logo: can be put in\n");
  } else {
    std::printf("new logo: cannot be put in: %s\n", core::ErrorText(f.problem));
  }
  return 0;
}

int RunWalkJson(const std::string& image_name) {
  std::string reason;
  std::optional<Bytes> image = ReadFile(image_name, reason);
  if (!image) return Fail(image_name, reason);
  core::Result<std::vector<app::MemberFacts>> members = app::ListMembers(*image);
  if (!members) return Fail(image_name, members.error());
  std::fputs(app::MembersJson(image_name, *members).c_str(), stdout);
  return 0;
}

}  // namespace bioslogo::tools
