// SPDX-License-Identifier: GPL-3.0-or-later
// bioslogo-picture-decoder: biostool's picture decoder, a program of its own so that the
// decoders of a dozen picture formats never run in the process that holds a BIOS image.
// biostool starts it for one picture and talks to it over its standard input and output
// (decoder/protocol.h). It enters its namespaces, reads the picture whole, closes its box
// (decoder/box.h: an allowlist of system calls over the descriptors it holds, no privileges,
// bounded memory and CPU time) and only then decodes it; then it makes 8-bit bitmaps of it
// as often as biostool asks.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "convert/decode.h"
#include "convert/quantise.h"
#include "convert/resize.h"
#include "convert/vips_runtime.h"
#include "core/result.h"
#include "decoder/box.h"
#include "decoder/protocol.h"

namespace bioslogo::decoder {
namespace {

constexpr int kExitStopped = 1;

// 1 the frame was read, 0 the input ended before it, -1 a broken frame.
int ReadFrame(Frame& frame) {
  auto read_all = [](uint8_t* to, size_t length) {
    size_t done = 0;
    while (done < length) {
      const ssize_t n = read(STDIN_FILENO, to + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return done == 0 ? 0 : -1;
      done += static_cast<size_t>(n);
    }
    return 1;
  };
  uint8_t header[kFrameHeaderBytes];
  if (int r = read_all(header, sizeof header); r != 1) return r;
  std::optional<FrameHeader> h = DecodeFrameHeader(header);
  if (!h) return -1;
  frame.tag = static_cast<Tag>(h->tag);
  frame.payload.resize(h->length);
  return read_all(frame.payload.data(), frame.payload.size()) == 1 ? 1 : -1;
}

bool WriteFrame(Tag tag, std::span<const uint8_t> payload) {
  const std::vector<uint8_t> frame = EncodeFrame(tag, payload);
  size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = write(STDOUT_FILENO, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int Stopped(std::string_view why) {
  WriteFrame(Tag::kStopped, std::span(reinterpret_cast<const uint8_t*>(why.data()), why.size()));
  return kExitStopped;
}

bool Answer(const core::Error& error) {
  return WriteFrame(Tag::kError, EncodeError(error));
}

// What a request leaves the serving loop to do: go on, or end with an exit code.
constexpr int kGoOn = -1;

// 'D': decodes the picture (once; its file is dropped after) and answers its size.
int AnswerDecode(const Frame& request, std::vector<uint8_t>& file,
                 std::optional<convert::RgbaPicture>& picture) {
  std::optional<DecodeRequest> asked = ParseDecodeRequest(request.payload);
  if (!asked) return Stopped("a broken request");
  convert::DecodeOptions options;
  options.box = asked->box;
  options.max_source_pixels = asked->max_source_pixels;
  const core::Result<std::string_view> kind = convert::PictureKind(file);
  core::Result<convert::RgbaPicture> decoded = convert::DecodePicture(file, options);
  std::vector<uint8_t>().swap(file);
  if (!decoded) return Answer(decoded.error()) ? kGoOn : kExitStopped;
  picture = std::move(decoded.value());
  const bool written = WriteFrame(Tag::kSize, EncodePictureFacts({{picture->width, picture->height},
                                                                  picture->source,
                                                                  std::string(kind ? *kind : "")}));
  return written ? kGoOn : kExitStopped;
}

// 'B': the decoded picture at the size asked for, as an 8-bit bitmap file.
int AnswerBitmap(const Frame& request, const std::optional<convert::RgbaPicture>& picture) {
  std::optional<BitmapRequest> asked = ParseBitmapRequest(request.payload);
  if (!asked) return Stopped("a broken request");
  if (!picture) return Stopped("a bitmap asked for before a picture");
  core::Result<convert::RgbaPicture> resized = convert::ResizePicture(*picture, asked->size);
  core::Result<std::vector<uint8_t>> bitmap =
      resized ? convert::QuantiseToBitmap(*resized, asked->quantise)
              : core::Result<std::vector<uint8_t>>(resized.error());
  const bool written = bitmap ? WriteFrame(Tag::kBitmapFile, *bitmap) : Answer(bitmap.error());
  return written ? kGoOn : kExitStopped;
}

// 'T': what the box refuses.
int AnswerTry() {
  const Attempts tried = TryTheBox();
  const bool written = WriteFrame(
      Tag::kRefused,
      EncodeTryAnswer({tried.open_errno, tried.socket_errno, tried.data_bytes, tried.cpu_seconds}));
  return written ? kGoOn : kExitStopped;
}

int Serve() {
  if (const char* failed = EnterNamespaces()) return Stopped(failed);
  Frame first;
  if (int r = ReadFrame(first); r != 1) return r == 0 ? 0 : Stopped("a broken request");
  if (first.tag != Tag::kPicture) return Stopped("a request before the picture");
  std::vector<uint8_t> file = std::move(first.payload);
  // libvips opens its modules as it starts, while files can still be opened.
  convert::StartVips();
  if (const char* failed = CloseBox()) return Stopped(failed);

  std::optional<convert::RgbaPicture> picture;
  for (;;) {
    Frame request;
    if (int r = ReadFrame(request); r != 1) return r == 0 ? 0 : Stopped("a broken request");
    int done = kGoOn;
    switch (request.tag) {
      case Tag::kDecode:
        done = AnswerDecode(request, file, picture);
        break;
      case Tag::kBitmap:
        done = AnswerBitmap(request, picture);
        break;
      case Tag::kTry:
        done = AnswerTry();
        break;
      case Tag::kQuit:
        return 0;
      default:
        return Stopped("an unknown request");
    }
    if (done != kGoOn) return done;
  }
}

}  // namespace
}  // namespace bioslogo::decoder

int main() {
  // The decoder lives no longer than biostool (set again after a change of user).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int code = bioslogo::decoder::Serve();
#if defined(__SANITIZE_ADDRESS__)
  // The leak check reads /proc, which the box has closed: a sanitizer build ends without it.
  _exit(code);
#else
  return code;
#endif
}
