// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/bitmap_header.h"
#include "core/format.h"
#include "picture/bitmap_check.h"
#include "picture/bitmap_geometry.h"
#include "picture/bitmap_layout.h"

namespace bioslogo::decoder {
namespace {

using core::ErrorCode;

// "/usr/bin/biostool" gives "/usr/bin" and a bare name gives "."; "/biostool" gives an empty text,
// which still makes a path under the root once "/" and a name are added.
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Sets the caller's descriptor to -1, so closing twice does no harm and cannot hit a number that
// has been reused since.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// SIGPIPE held back while biostool writes to a decoder that may have ended; a write then
// fails with EPIPE, and the signal it left pending is taken away.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHeld() {
    const timespec zero{0, 0};
    // The zero timeout takes a pending SIGPIPE without waiting. Were it left pending, restoring
    // the old mask would deliver it, and its default action ends the process.
    while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
};

// biostool is not dumpable while a decoder runs; as it was again when none does.
int running_decoders = 0;
int dumpable_before = 1;

void DecoderStarts() {
  if (running_decoders++ == 0) {
    dumpable_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
}

void DecoderEnds() {
  if (running_decoders > 0 && --running_decoders == 0 && dumpable_before > 0) {
    prctl(PR_SET_DUMPABLE, dumpable_before, 0, 0, 0);
  }
}

// A stop reason as it is shown: printable ASCII as it is, every other byte and the backslash
// as \xNN, at most 200 characters.
std::string EscapedReason(std::span<const uint8_t> bytes) {
  constexpr size_t kShown = 200;
  std::string words;
  for (uint8_t c : bytes) {
    char piece[5];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      piece[0] = static_cast<char>(c);
      piece[1] = 0;
    } else {
      std::snprintf(piece, sizeof piece, "\\x%02X", c);
    }
    if (words.size() + std::strlen(piece) > kShown) break;
    words += piece;
  }
  return words;
}

// A bitmap answer as insert takes a bitmap file, and exactly the file the conversion writes:
// "BM", a 40-byte info header, 8 bits uncompressed at the size asked for, the colour table
// right after the headers and the rows right after it, the file as long as they are.
bool IsBitmapAnswer(std::span<const uint8_t> file, convert::Size size) {
  if (!picture::CheckBitmap(file, {})) return false;
  const core::Result<core::BitmapHeader> h = core::ParseBitmapHeader(file);
  if (!h || h->info_size != core::kBitmapInfoHeaderBytes || h->compression != 0 ||
      h->width != size.width || h->height != size.height || h->clr_used > 256) {
    return false;
  }
  const uint64_t colours = picture::ColourTableEntries(h->clr_used);
  const uint64_t stride = picture::BitmapRowStride(h->width, 8);
  return h->off_bits == core::kColourTableAt + 4 * colours &&
         file.size() == h->off_bits + stride * h->height && h->file_size == file.size();
}

}  // namespace

std::string DecoderProgram() {
  char self[4096];
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string dir = n > 0 ? Directory(std::string(self, static_cast<size_t>(n))) : ".";
  const std::string beside = dir + "/" + kProgramName;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  // This path is returned unchecked; if no program is there, Start reports it.
  return dir + "/" + BIOSLOGO_DECODER_FROM_BINDIR + "/" + kProgramName;
}

DecoderProcess::DecoderProcess(std::string program, std::chrono::milliseconds time_limit)
    : program_(std::move(program)), time_limit_(time_limit) {}

DecoderProcess::~DecoderProcess() {
  // Ended before its input ends: a decoder has nothing to do after its last answer.
  End();
}

void DecoderProcess::End() {
  if (pid_ > 0) {
    // The decoder leads its own process group: whatever it has left in it goes too.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    DecoderEnds();
  }
  CloseFd(to_);
  CloseFd(from_);
}

bool DecoderProcess::Start() {
  deadline_ = std::chrono::steady_clock::now() + time_limit_;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    Stop(std::string("it cannot be started (") + std::strerror(errno) + ")");
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    const int e = errno;
    close(in[0]);
    close(in[1]);
    Stop(std::string("it cannot be started (") + std::strerror(e) + ")");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Nothing of biostool's: not its terminal, no other descriptor, no environment.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A session of its own: no controlling terminal, and a process group that ends with it.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  std::string name = program_;
  char* argv[] = {name.data(), nullptr};
  char* no_environment[] = {nullptr};
  DecoderStarts();
  const int e = posix_spawn(&pid_, program_.c_str(), &actions, &attr, argv, no_environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (e != 0) {
    pid_ = -1;
    DecoderEnds();
    Stop(std::string("it cannot be started (") + std::strerror(e) + ")");
    return false;
  }
  return true;
}

int DecoderProcess::MillisecondsLeft() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  // A negative timeout makes poll wait for ever, so 250 ms past the deadline gives 0 and not -250.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool DecoderProcess::Send(Tag tag, std::span<const uint8_t> payload) {
  const std::array<uint8_t, kFrameHeaderBytes> header = EncodeFrameHeader(tag, payload.size());
  // The pipe was closed after an earlier failed write. True lets the caller go on to Receive,
  // which finds out how the decoder ended.
  if (to_ < 0) return true;
  PipeSignalHeld held;
  for (std::span<const uint8_t> part : {std::span<const uint8_t>(header), payload}) {
    size_t done = 0;
    while (done < part.size()) {
      pollfd p{to_, POLLOUT, 0};
      const int ready = poll(&p, 1, MillisecondsLeft());
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        Stop("no answer within 60 seconds");
        return false;
      }
      const ssize_t n = write(to_, part.data() + done, part.size() - done);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // The decoder no longer reads: what it has said before it ended is read next.
        CloseFd(to_);
        return true;
      }
      done += static_cast<size_t>(n);
    }
  }
  return true;
}

std::optional<Frame> DecoderProcess::Receive(Tag want) {
  auto read_all = [&](uint8_t* to, size_t length) -> int {  // 1 read, 0 ended, -1 late
    size_t done = 0;
    while (done < length) {
      pollfd p{from_, POLLIN, 0};
      const int ready = poll(&p, 1, MillisecondsLeft());
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return -1;
      const ssize_t n = read(from_, to + done, length - done);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return 0;
      done += static_cast<size_t>(n);
    }
    return 1;
  };
  auto failed = [&](int how) -> std::optional<Frame> {
    if (how < 0) {
      Stop("no answer within 60 seconds");
    } else {
      Ended("it ended without an answer");
    }
    return std::nullopt;
  };
  uint8_t header[kFrameHeaderBytes];
  if (int r = read_all(header, sizeof header); r != 1) return failed(r);
  std::optional<FrameHeader> h = DecodeFrameHeader(header);
  if (!h) {
    Stop("a broken answer");
    return std::nullopt;
  }
  Frame frame;
  frame.tag = static_cast<Tag>(h->tag);
  if (frame.tag != want && frame.tag != Tag::kError && frame.tag != Tag::kStopped) {
    Stop("a broken answer");
    return std::nullopt;
  }
  if (h->length > MaxAnswer(frame.tag)) {
    Stop("an answer larger than an answer of its kind");
    return std::nullopt;
  }
  try {
    frame.payload.resize(h->length);
  } catch (const std::bad_alloc&) {
    Stop("an answer too large to take");
    return std::nullopt;
  }
  if (int r = read_all(frame.payload.data(), frame.payload.size()); r != 1) return failed(r);
  return frame;
}

core::Error DecoderProcess::Stop(const std::string& reason) {
  if (!Stopped()) {
    stop_ = core::About(core::Subject::kPicture, core::MakeError(ErrorCode::kDecoderStopped));
    stop_.detail = reason;
  }
  End();
  return stop_;
}

core::Error DecoderProcess::Ended(const char* broken) {
  // The decoder has closed its side: it has ended or is about to; it has the time that is
  // left to do so.
  int status = 0;
  pid_t got = 0;
  while (pid_ > 0) {
    // Asks without blocking, every 2 ms, so that the loop can also watch the deadline.
    got = waitpid(pid_, &status, WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got != 0 || MillisecondsLeft() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (got == pid_) {
    // The child has been collected and its pid may be given to another process, so it is forgotten
    // before Stop can kill it.
    pid_ = -1;
    if (WIFSIGNALED(status)) {
      const int signal = WTERMSIG(status);
      // The abbreviation lacks its prefix: signal 11 on Linux gives "SEGV" and so "killed by
      // signal 11 (SIGSEGV)". An unknown number gives null and is shown alone.
      const char* name = sigabbrev_np(signal);
      return Stop("killed by signal " + std::to_string(signal) +
                  (name != nullptr ? std::string(" (SIG") + name + ")" : std::string()));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      return Stop("exit status " + std::to_string(WEXITSTATUS(status)));
    }
    return Stop(broken);
  }
  // 0 means the child still ran when the time was up; a negative value means waitpid itself
  // failed.
  return Stop(got == 0 ? "no answer within 60 seconds" : broken);
}

core::Result<Frame> DecoderProcess::Ask(Tag tag, std::span<const uint8_t> payload, Tag want) {
  if (Stopped()) return stop_;
  if (pid_ <= 0) return core::MakeError(ErrorCode::kPictureUnreadable);
  if (!Send(tag, payload)) return stop_;
  std::optional<Frame> answer = Receive(want);
  if (!answer) return stop_;
  if (answer->tag == want) return std::move(*answer);
  if (answer->tag == Tag::kError) {
    std::optional<core::Error> error = ParseError(answer->payload);
    if (error) return *error;
  } else if (answer->tag == Tag::kStopped) {
    const std::string words = EscapedReason(answer->payload);
    if (!words.empty()) return Stop(words);
  }
  return Stop("a broken answer");
}

core::Result<PictureFacts> DecoderProcess::Open(std::span<const uint8_t> picture,
                                                const DecodeRequest& request) {
  if (pid_ <= 0 && !Stopped() && !Start()) return stop_;
  if (picture.size() > kMaxPayload) return core::MakeError(ErrorCode::kPictureUnreadable);
  if (Stopped()) return stop_;
  if (!Send(Tag::kPicture, picture)) return stop_;
  core::Result<Frame> answer = Ask(Tag::kDecode, EncodeDecodeRequest(request), Tag::kSize);
  if (!answer) return answer.error();
  std::optional<PictureFacts> facts = ParsePictureFacts(answer->payload);
  if (!facts || facts->size.width == 0 || facts->size.height == 0 ||
      facts->size.width > request.box.width || facts->size.height > request.box.height) {
    return Stop("a broken answer");
  }
  return *facts;
}

core::Result<std::vector<uint8_t>> DecoderProcess::Bitmap(const BitmapRequest& request) {
  core::Result<Frame> answer = Ask(Tag::kBitmap, EncodeBitmapRequest(request), Tag::kBitmapFile);
  if (!answer) return answer.error();
  // An uncompressed 8-bit bitmap file of the size asked for that insert takes, or the
  // answer is broken.
  if (!IsBitmapAnswer(answer->payload, request.size)) return Stop("a broken answer");
  return std::move(answer->payload);
}

core::Result<TryAnswer> DecoderProcess::Try() {
  // The request has no payload, so only the frame header is sent.
  core::Result<Frame> answer = Ask(Tag::kTry, {}, Tag::kRefused);
  if (!answer) return answer.error();
  std::optional<TryAnswer> tried = ParseTryAnswer(answer->payload);
  if (!tried) return Stop("a broken answer");
  return *tried;
}

}  // namespace bioslogo::decoder
