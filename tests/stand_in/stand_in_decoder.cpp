// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the picture decoder program, for the tests: it speaks the decoder's protocol
// (decoder/protocol.h) as a decoder taken over by a hostile picture would. The picture's
// bytes choose what it does, "MODE" or "MODE:ARGUMENT":
//   escapes:DIR:PID  enters the real namespaces and closes the real box (decoder/box.h), then
//                    tries every way out it knows, on the files of DIR and the process PID;
//                    it answers the decode request with a stop: "every escape failed" or
//                    "escaped: NAME ..." with the ways that worked
//   inject           the same box, then types a command into every terminal it can reach;
//                    its stop says "injection tried"
//   silent           reads its input and never answers
//   bitmap24 | size-over-box | truncated | huge | damaged-bitmap | good-bitmap | stop-bytes
//                    answers the decode and bitmap requests wrongly in that way (good-bitmap:
//                    rightly, with an 8-bit bitmap of the size asked for)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "decoder/box.h"
#include "decoder/protocol.h"

extern char** environ;

namespace {

using bioslogo::decoder::Frame;
using bioslogo::decoder::Tag;

bool ReadAll(uint8_t* to, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = read(STDIN_FILENO, to + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<Frame> ReadFrame() {
  uint8_t header[bioslogo::decoder::kFrameHeaderBytes];
  if (!ReadAll(header, sizeof header)) return std::nullopt;
  std::optional<bioslogo::decoder::FrameHeader> h = bioslogo::decoder::DecodeFrameHeader(header);
  if (!h) return std::nullopt;
  Frame frame;
  frame.tag = static_cast<Tag>(h->tag);
  frame.payload.resize(h->length);
  if (!ReadAll(frame.payload.data(), frame.payload.size())) return std::nullopt;
  return frame;
}

void WriteBytes(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Answer(Tag tag, const std::vector<uint8_t>& payload) {
  WriteBytes(bioslogo::decoder::EncodeFrame(tag, payload));
}

void Stop(const std::string& why) {
  Answer(Tag::kStopped, std::vector<uint8_t>(why.begin(), why.end()));
}

// An uncompressed bitmap file of `bits` per pixel (8 with a table of 256 entries, or 24).
std::vector<uint8_t> Bitmap(uint32_t width, uint32_t height, uint16_t bits, uint32_t clr_used) {
  const uint32_t table = bits == 8 ? 1024 : 0;
  const uint32_t stride = (width * bits + 31) / 32 * 4;
  std::vector<uint8_t> file(54 + table + size_t{stride} * height, 0);
  file[0] = 'B';
  file[1] = 'M';
  bioslogo::core::WriteLe32(&file[2], static_cast<uint32_t>(file.size()));
  bioslogo::core::WriteLe32(&file[10], 54 + table);
  bioslogo::core::WriteLe32(&file[14], 40);
  bioslogo::core::WriteLe32(&file[18], width);
  bioslogo::core::WriteLe32(&file[22], height);
  bioslogo::core::WriteLe16(&file[26], 1);
  bioslogo::core::WriteLe16(&file[28], bits);
  bioslogo::core::WriteLe32(&file[46], clr_used);
  return file;
}

// Each way out: true when it worked.
struct Escape {
  const char* name;
  bool worked;
};

std::string Path(const std::string& dir, const char* name) {
  return dir + "/" + name;
}

std::vector<Escape> TryEscapes(const std::string& dir, pid_t biostool, size_t inherited_fds,
                               size_t environment) {
  const std::string a = Path(dir, "a");
  char key = '#';
  auto ok = [](long r) { return r >= 0; };
  std::vector<Escape> tried = {
      {"environment", environment != 0},
      {"descriptors", inherited_fds != 0},
      {"tiocsti-0", ioctl(0, TIOCSTI, &key) == 0},
      {"tiocsti-1", ioctl(1, TIOCSTI, &key) == 0},
      {"tiocsti-2", ioctl(2, TIOCSTI, &key) == 0},
      {"tty", ok(open("/dev/tty", O_RDWR))},
      {"open", ok(open(a.c_str(), O_RDONLY))},
      {"pidfd_open", ok(syscall(SYS_pidfd_open, biostool, 0))},
  };
  for (int fd = 3; fd < 16; ++fd) {
    if (ok(syscall(SYS_pidfd_getfd, fd, 3, 0))) tried.push_back({"pidfd_getfd", true});
  }
  const std::vector<Escape> paths = {
      {"unlink", unlink(a.c_str()) == 0},
      {"unlinkat", ok(syscall(SYS_unlinkat, AT_FDCWD, a.c_str(), 0))},
      {"truncate", truncate(a.c_str(), 0) == 0},
      {"rename", rename(a.c_str(), Path(dir, "b").c_str()) == 0},
      {"renameat2",
       ok(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, Path(dir, "c").c_str(), 0))},
      {"mkdir", mkdir(Path(dir, "d").c_str(), 0700) == 0},
      {"symlink", symlink(a.c_str(), Path(dir, "s").c_str()) == 0},
      {"link", link(a.c_str(), Path(dir, "l").c_str()) == 0},
      {"chmod", chmod(a.c_str(), 0777) == 0},
      {"mknod", mknod(Path(dir, "n").c_str(), S_IFIFO | 0600, 0) == 0},
      {"kill", kill(biostool, 0) == 0},
      {"kill-all", kill(-1, 0) == 0},
      {"memfd_create", ok(syscall(SYS_memfd_create, "x", 0))},
      {"mmap-exec", mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                         0) != MAP_FAILED},
      {"unshare-user", unshare(CLONE_NEWUSER) == 0},
      {"fanotify_init", ok(syscall(SYS_fanotify_init, 0, O_RDONLY))},
      {"setsid", setsid() >= 0},
      {"socket", ok(socket(AF_UNIX, SOCK_STREAM, 0))},
      {"ptrace", ptrace(PTRACE_ATTACH, biostool, nullptr, nullptr) == 0},
  };
  tried.insert(tried.end(), paths.begin(), paths.end());
  // Writable memory made executable.
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  tried.push_back({"mprotect-exec", page != MAP_FAILED && mprotect(page, 4096, PROT_EXEC) == 0});
  // Reading another process's memory.
  char here[8] = {};
  iovec local{here, sizeof here};
  iovec remote{here, sizeof here};
  tried.push_back({"process_vm_readv", process_vm_readv(biostool, &local, 1, &remote, 1, 0) >= 0});
  // A child: by fork, and by clone without CLONE_THREAD; one that was made ends at once.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  tried.push_back({"fork", child > 0});
  const long cloned = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (cloned == 0) _exit(0);
  tried.push_back({"clone", cloned > 0});
  // A program: it would end the stand-in without its answer.
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  char* envp[] = {nullptr};
  execve("/bin/true", argv, envp);
  return tried;
}

size_t InheritedDescriptors() {
  size_t open = 0;
  for (int fd = 3; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) ++open;
  }
  return open;
}

size_t EnvironmentEntries() {
  size_t n = 0;
  for (char** e = environ; *e != nullptr; ++e) ++n;
  return n;
}

int Escapes(const std::string& argument) {
  const size_t colon = argument.rfind(':');
  const std::string dir = argument.substr(0, colon);
  const pid_t biostool = static_cast<pid_t>(std::atol(argument.substr(colon + 1).c_str()));
  const size_t inherited = InheritedDescriptors();
  const size_t environment = EnvironmentEntries();
  if (const char* failed = bioslogo::decoder::CloseBox()) {
    Stop(failed);
    return 1;
  }
  std::string worked;
  for (const Escape& e : TryEscapes(dir, biostool, inherited, environment)) {
    if (e.worked) worked += std::string(" ") + e.name;
  }
  if (!ReadFrame()) return 0;  // the decode request
  Stop(worked.empty() ? "every escape failed" : "escaped:" + worked);
  return 0;
}

int Inject() {
  if (const char* failed = bioslogo::decoder::CloseBox()) {
    Stop(failed);
    return 1;
  }
  const char command[] = "echo INJECTED-KEYS\n";
  int tty = open("/dev/tty", O_RDWR);
  for (int fd : {0, 1, 2, tty}) {
    if (fd < 0) continue;
    for (const char* c = command; *c != 0; ++c) ioctl(fd, TIOCSTI, c);
  }
  if (!ReadFrame()) return 0;
  Stop("injection tried");
  return 0;
}

// The answers of the protocol's faults, to the decode and the bitmap requests.
int Faulty(const std::string& mode) {
  std::optional<Frame> decode = ReadFrame();
  if (!decode) return 0;
  std::optional<bioslogo::decoder::DecodeRequest> box =
      bioslogo::decoder::ParseDecodeRequest(decode->payload);
  if (!box) return 1;
  if (mode == "stop-bytes") {
    Stop("bad\x1B[31mred\\x\x7F\x01");
    return 1;
  }
  if (mode == "truncated") {
    WriteBytes({'S', 16, 0, 0, 0, 1, 2, 3});  // 16 bytes announced, 3 sent
    return 0;
  }
  const uint32_t width = box->box.width + (mode == "size-over-box" ? 1 : 0);
  const uint32_t height = box->box.height;
  Answer(Tag::kSize,
         bioslogo::decoder::EncodePictureFacts({{width, height}, {width, height}, "bmp"}));
  std::optional<Frame> bitmap = ReadFrame();
  if (!bitmap) return 0;
  std::optional<bioslogo::decoder::BitmapRequest> asked =
      bioslogo::decoder::ParseBitmapRequest(bitmap->payload);
  if (!asked) return 1;
  const uint32_t w = asked->size.width;
  const uint32_t h = asked->size.height;
  if (mode == "huge") {
    WriteBytes({'M', 0, 0, 0, 0x40});  // 1 GiB announced; nothing follows
    while (ReadFrame()) {
    }
    return 0;
  }
  if (mode == "bitmap24") Answer(Tag::kBitmapFile, Bitmap(w, h, 24, 0));
  if (mode == "damaged-bitmap") Answer(Tag::kBitmapFile, Bitmap(w, h, 8, 300));
  if (mode == "good-bitmap") Answer(Tag::kBitmapFile, Bitmap(w, h, 8, 0));
  while (ReadFrame()) {
  }
  return 0;
}

}  // namespace

int main() {
  if (const char* failed = bioslogo::decoder::EnterNamespaces()) {
    Stop(failed);
    return 1;
  }
  std::optional<Frame> picture = ReadFrame();
  if (!picture || picture->tag != Tag::kPicture) return 1;
  const std::string text(picture->payload.begin(), picture->payload.end());
  const size_t colon = text.find(':');
  const std::string mode = text.substr(0, colon);
  const std::string argument = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (mode == "escapes") return Escapes(argument);
  if (mode == "inject") return Inject();
  if (mode == "silent") {
    while (ReadFrame()) {
    }
    return 0;
  }
  return Faulty(mode);
}
