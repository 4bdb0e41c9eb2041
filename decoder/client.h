// SPDX-License-Identifier: GPL-3.0-or-later
// biostool's side of the picture decoder: the decoder program (decoder/main.cpp) runs as a
// child process for one picture and answers over pipes (decoder/protocol.h). It starts in a
// session of its own with an empty environment, its standard error on /dev/null and no
// other descriptor of biostool's; while one runs, biostool is not dumpable (no process of
// the same user can take its descriptors or read its memory), and at its end the decoder's
// whole process group is killed. A decoder that crashes, is killed, breaks the protocol,
// answers more than an answer of its kind holds, or takes longer than kWallSeconds in all
// is ended, and the requests fail with kDecoderStopped, about the picture, the reason in
// words as the error's detail.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "decoder/protocol.h"

namespace bioslogo::decoder {

// The program's file name, in the build tree next to biostool and installed in the libexec
// directory.
constexpr const char kProgramName[] = "bioslogo-picture-decoder";
// The decoder's whole life, from its start to its last answer.
constexpr int kWallSeconds = 60;

// The decoder program for the running program: next to it (the build tree), else in the
// libexec directory beside its bin directory (an installation).
std::string DecoderProgram();

class DecoderProcess {
 public:
  // `time_limit` is the decoder's whole life; the tests shorten it (the words of its end
  // stay those of kWallSeconds).
  explicit DecoderProcess(
      std::string program = DecoderProgram(),
      std::chrono::milliseconds time_limit = std::chrono::seconds(kWallSeconds));
  ~DecoderProcess();
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  // Starts the decoder, hands it the picture and has it decoded into the request's box.
  // Errors: the decoder's own (kPictureUnreadable, kPictureTooLarge, kOutOfMemory), or
  // kDecoderStopped (subject kPicture) with the words of why the decoder stopped as its
  // detail; once stopped, every request gives that error again.
  core::Result<PictureFacts> Open(std::span<const uint8_t> picture, const DecodeRequest& request);
  // The decoded picture as an 8-bit bitmap file at the request's size.
  core::Result<std::vector<uint8_t>> Bitmap(const BitmapRequest& request);
  // The box's test: what the decoder's attempts to open a file and a socket gave.
  core::Result<TryAnswer> Try();

  // The decoder's process while it runs, else -1 (the tests look at it).
  pid_t pid() const { return pid_; }

 private:
  bool Start();
  // False when the time is up. A decoder that has stopped reading takes no more; its
  // answers, if any, and its end are read next.
  bool Send(Tag tag, std::span<const uint8_t> payload);
  // The next answer, which must be of tag `want`, an error or a stop, and no longer than
  // MaxAnswer of its tag.
  std::optional<Frame> Receive(Tag want);
  // The answer to a request, of tag `want` (or an 'E' error, or a stop).
  core::Result<Frame> Ask(Tag tag, std::span<const uint8_t> payload, Tag want);
  core::Error Stop(const std::string& reason);
  // Kills the decoder, if it runs, and closes the pipes.
  void End();
  // Waits for the ended decoder and says how it ended (`broken` when it ended well).
  core::Error Ended(const char* broken);
  int MillisecondsLeft() const;
  bool Stopped() const { return stop_.code != core::ErrorCode::kNone; }

  std::string program_;
  std::chrono::milliseconds time_limit_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  core::Error stop_;  // kDecoderStopped once the decoder has stopped
};

}  // namespace bioslogo::decoder
