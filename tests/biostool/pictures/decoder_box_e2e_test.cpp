// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's box from outside and from inside: a stand-in decoder (tests/stand_in) that
// closes the real box and tries every way out; what the real decoder holds while it waits;
// its limits read back inside; and biostool's side of answers that break the protocol.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "convert/decode.h"
#include "decoder/client.h"
#include "decoder/protocol.h"
#include "support/biostool_fixture.h"
#include "support/tmux_pane.h"

namespace bioslogo::testing {
namespace {

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const decoder::DecodeRequest kRequest{convert::Box{}, convert::kMaxSourcePixels};

// The stand-in tries each way out of the box that a decoder taken over by a picture would:
// typing into the terminal, taking biostool's descriptors, the file calls on a folder of
// biostool's, signals, executable memory, new namespaces, children, fanotify, the
// environment and inherited descriptors. Each fails, and the folder stays as it was.
TEST(DecoderBoxTest, EveryEscapeFails) {
  ScratchDir dir;
  WriteBytes(dir / "a", Text("biostool's file"));
  fs::permissions(dir / "a", fs::perms::owner_read | fs::perms::owner_write);
  // Open to everyone, so that the box alone, not the decoder's user, stands in the way.
  fs::permissions(dir.path(), fs::perms::all);
  const std::vector<std::string> before = dir.Entries();
  decoder::DecoderProcess process(BIOSLOGO_STAND_IN_DECODER);
  const std::string mode = "escapes:" + dir.path().string() + ":" + std::to_string(getpid());
  core::Result<decoder::PictureFacts> opened = process.Open(Text(mode), kRequest);
  ASSERT_FALSE(opened);
  EXPECT_EQ(StopOf(opened), "every escape failed");
  EXPECT_EQ(opened.error().subject, core::Subject::kPicture);
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(ReadBytes(dir / "a"), Text("biostool's file"));
  EXPECT_EQ(fs::status(dir / "a").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The status line NAME of /proc/PID/status, after its tab.
std::string StatusLine(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

// The boxed decoder: the decoder itself, or, in its PID namespace, the last of its children
// (the namespace's first process waits for it).
pid_t BoxedProcess(pid_t decoder) {
  for (;;) {
    std::istringstream in(ReadWhole("/proc/" + std::to_string(decoder) + "/task/" +
                                    std::to_string(decoder) + "/children"));
    pid_t child = 0;
    if (!(in >> child)) return decoder;
    decoder = child;
  }
}

// The processes of a process group that are not yet ended (zombies count as ended).
int LiveMembers(pid_t group) {
  int live = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(ReadWhole(e.path() / "stat"));
    std::string pid, comm, state;
    long ppid = 0, pgrp = 0;
    // comm is in parentheses and holds no blank for the programs here.
    if (stat >> pid >> comm >> state >> ppid >> pgrp && pgrp == group && state != "Z") ++live;
  }
  return live;
}

// While it waits for a request, the real decoder holds no privilege, no capability, no
// terminal, no environment and no descriptor but its three, under its filter; biostool is
// not dumpable meanwhile.
TEST(DecoderBoxTest, TheDecoderHoldsNothing) {
  const int dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  auto process_owner = std::make_unique<decoder::DecoderProcess>(BIOSLOGO_DECODER_BINARY);
  decoder::DecoderProcess& process = *process_owner;
  core::Result<decoder::PictureFacts> opened = process.Open(SmallPicture(), kRequest);
  ASSERT_TRUE(opened) << StopOf(opened);
  const pid_t boxed = BoxedProcess(process.pid());
  EXPECT_EQ(StatusLine(boxed, "Seccomp"), "2");
  EXPECT_EQ(StatusLine(boxed, "NoNewPrivs"), "1");
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    EXPECT_EQ(StatusLine(boxed, set), "0000000000000000") << set;
  }
  const std::string uid = StatusLine(boxed, "Uid");
  EXPECT_FALSE(uid.empty());
  EXPECT_NE(uid.substr(0, 2), "0\t") << uid;
  if (getuid() == 0) {
    std::string groups = StatusLine(boxed, "Groups");
    groups.erase(groups.find_last_not_of(' ') + 1);
    EXPECT_EQ(groups, "") << "supplementary groups of root";
  }
  size_t descriptors = 0;
  for ([[maybe_unused]] const auto& e :
       fs::directory_iterator("/proc/" + std::to_string(boxed) + "/fd")) {
    ++descriptors;
  }
  EXPECT_EQ(descriptors, 3u);
  EXPECT_EQ(ReadWhole("/proc/" + std::to_string(boxed) + "/environ"), "");
  // stat: pid (comm) state ppid pgrp session tty_nr ...: a session of its own, no terminal.
  std::istringstream stat(ReadWhole("/proc/" + std::to_string(process.pid()) + "/stat"));
  std::string pid, comm, state;
  long ppid = 0, pgrp = 0, session = 0, tty = -1;
  stat >> pid >> comm >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_EQ(session, process.pid());
  EXPECT_EQ(pgrp, process.pid());
  EXPECT_EQ(tty, 0);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  // The decoder's end gives it back, and nothing of the decoder's process group is left.
  const pid_t group = process.pid();
  process_owner.reset();
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), dumpable);
  EXPECT_TRUE(pane::Eventually([&] { return LiveMembers(group) == 0; }));
}

// The bounds the man page gives, read back inside the box: 2 GiB of data (not in the
// sanitizer build, whose shadow memory is larger) and 240 s of CPU time; opening a file and
// making a socket are refused.
TEST(DecoderBoxTest, TheLimitsAreTheManPages) {
  decoder::DecoderProcess process(BIOSLOGO_DECODER_BINARY);
  core::Result<decoder::PictureFacts> opened = process.Open(SmallPicture(), kRequest);
  ASSERT_TRUE(opened) << StopOf(opened);
  core::Result<decoder::TryAnswer> tried = process.Try();
  ASSERT_TRUE(tried) << StopOf(tried);
  EXPECT_EQ(tried->open_errno, EPERM);
  EXPECT_EQ(tried->socket_errno, EPERM);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(tried->data_bytes, 2ull << 30);
#endif
  EXPECT_EQ(tried->cpu_seconds, 240u);
}

#if !defined(__SANITIZE_ADDRESS__)
// A data limit lower than the box's own stays, and the decoding works within it.
TEST(DecoderBoxTest, ALowerDataLimitStaysAndDecodingWorks) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  constexpr rlim_t kLower = rlim_t{1} << 30;
  const rlimit lower{kLower, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &lower), 0);
  decoder::DecoderProcess process(BIOSLOGO_DECODER_BINARY);
  core::Result<decoder::PictureFacts> facts = process.Open(SmallPicture(), kRequest);
  core::Result<decoder::TryAnswer> tried =
      facts ? process.Try() : core::Result<decoder::TryAnswer>(facts.error());
  core::Result<std::vector<uint8_t>> bitmap =
      tried ? process.Bitmap({{4, 2}, {}}) : core::Result<std::vector<uint8_t>>(tried.error());
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &saved), 0);
  ASSERT_TRUE(bitmap) << StopOf(bitmap);
  EXPECT_EQ(tried->data_bytes, kLower);
}
#endif

// A request before the picture is refused with a stop, and the decoder ends.
TEST(DecoderBoxTest, ARequestBeforeThePictureIsRefused) {
  const std::vector<uint8_t> request =
      decoder::EncodeFrame(decoder::Tag::kDecode, decoder::EncodeDecodeRequest(kRequest));
  ProcessOptions o;
  o.stdin_data.assign(request.begin(), request.end());
  const ProcessResult r = RunProcess(BIOSLOGO_DECODER_BINARY, {}, o);
  const std::vector<uint8_t> stop =
      decoder::EncodeFrame(decoder::Tag::kStopped, Text("a request before the picture"));
  EXPECT_EQ(r.out, std::string(stop.begin(), stop.end()));
  EXPECT_EQ(r.exit_code, 1);
}

struct FaultCase {
  const char* mode;
  bool opens;          // the decode request is answered; the bitmap request then fails
  const char* reason;  // the stop, "" for none
};

class DecoderFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Answers that break the protocol end the decoder with the documented stop; a stop's own
// words are shown with their control bytes and backslashes escaped.
TEST_P(DecoderFaultTest, EndsWithTheDocumentedStop) {
  const FaultCase& c = GetParam();
  // The deadline made short for the decoder that never answers: the words stay.
  decoder::DecoderProcess process(BIOSLOGO_STAND_IN_DECODER, std::chrono::milliseconds(300));
  core::Result<decoder::PictureFacts> facts =
      process.Open(Text(c.mode), {convert::Box{16, 12}, convert::kMaxSourcePixels});
  ASSERT_EQ(static_cast<bool>(facts), c.opens) << StopOf(facts);
  // The stop is the error of the request that met it, about the picture.
  std::string stopped = StopOf(facts);
  if (c.opens) {
    core::Result<std::vector<uint8_t>> bitmap = process.Bitmap({facts->size, {}});
    EXPECT_EQ(static_cast<bool>(bitmap), std::string(c.reason).empty());
    stopped = StopOf(bitmap);
    if (!bitmap) {
      EXPECT_EQ(bitmap.error().subject, core::Subject::kPicture);
    }
  }
  EXPECT_EQ(stopped, c.reason);
  // Every request after a stop gives the same stop.
  if (!stopped.empty()) {
    EXPECT_EQ(StopOf(process.Try()), c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DecoderFaultTest,
    ::testing::Values(FaultCase{"silent", false, "no answer within 60 seconds"},
                      FaultCase{"size-over-box", false, "a broken answer"},
                      FaultCase{"truncated", false, "it ended without an answer"},
                      FaultCase{"stop-bytes", false, "bad\\x1B[31mred\\x5Cx\\x7F\\x01"},
                      FaultCase{"bitmap24", true, "a broken answer"},
                      FaultCase{"damaged-bitmap", true, "a broken answer"},
                      FaultCase{"huge", true, "an answer larger than an answer of its kind"},
                      FaultCase{"good-bitmap", true, ""}),
    [](const ::testing::TestParamInfo<FaultCase>& test_case) {
      std::string name = test_case.param.mode;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// A decoder that types a command into every terminal it can reach: nothing arrives in the
// terminal biostool runs in.
TEST(DecoderBoxTest, NoKeystrokeReachesTheTerminal) {
  const std::optional<fs::path> tmux = pane::FindTmux();
  if (!tmux) {
    BIOSLOGO_SKIP_OR_FAIL_WHEN_MISSING("tmux is not installed: skipping the terminal test");
  }
  ScratchDir dir;
  fs::create_directory(dir / "bin");
  fs::copy_file(BiostoolBinary(), dir / "bin" / "biostool");
  fs::copy_file(BIOSLOGO_STAND_IN_DECODER, dir / "bin" / decoder::kProgramName);
  WriteBytes(dir / "pic.png", Text("inject"));
  pane::TmuxSession session(*tmux, dir.path(),
                            "bin/biostool convert pic.png out.bmp; echo \"status $?.\"; read line");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(pane::Eventually([&] { return session.Text().find("status ") != std::string::npos; }))
      << session.Text();
  const std::string text = session.Text();
  EXPECT_NE(text.find("pic.png: the picture cannot be read (its decoder stopped: injection tried)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("status 1."), std::string::npos) << text;
  EXPECT_EQ(text.find("INJECTED-KEYS"), std::string::npos) << text;
}

}  // namespace
}  // namespace bioslogo::testing
