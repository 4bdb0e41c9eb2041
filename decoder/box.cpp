// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/box.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace bioslogo::decoder {
namespace {

// The system calls that fail with EACCES inside the box.
constexpr int kRefused[] = {
    // files
    SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat),
    SCMP_SYS(open_by_handle_at), SCMP_SYS(name_to_handle_at),
    // io_uring opens files and sockets past the filter
    SCMP_SYS(io_uring_setup),
    // sockets
    SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
    SCMP_SYS(accept), SCMP_SYS(accept4),
    // programs and other processes
    SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
    SCMP_SYS(process_vm_writev)};

bool Bound(int resource, rlim_t soft, rlim_t hard) {
  rlimit now{};
  if (getrlimit(resource, &now) != 0) return false;
  // Never above what the decoder was given.
  if (now.rlim_max != RLIM_INFINITY) {
    if (hard > now.rlim_max) hard = now.rlim_max;
    if (soft > hard) soft = hard;
  }
  const rlimit bound{soft, hard};
  return setrlimit(resource, &bound) == 0;
}

}  // namespace

const char* CloseBox() {
#if !defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow memory alone is larger: its builds go without the bound.
  if (!Bound(RLIMIT_DATA, kMemoryBytes, kMemoryBytes)) return "its memory cannot be bounded";
#endif
  // SIGXCPU at the bound ends the decoder; SIGKILL a little later if it is caught.
  if (!Bound(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 5)) return "its CPU time cannot be bounded";
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return "its system calls cannot be filtered";
  bool ok = true;
  for (int call : kRefused) {
    if (call < 0) continue;  // not a call of this architecture
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
  }
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok ? nullptr : "its system calls cannot be filtered";
}

Attempts TryTheBox() {
  Attempts tried;
  int fd = openat(AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
  } else {
    tried.open_errno = errno;
    // The older call too, in case a filter refused only the newer.
    const long old = syscall(SYS_open, "/dev/null", O_RDONLY | O_CLOEXEC);
    if (old >= 0) {
      close(static_cast<int>(old));
      tried.open_errno = 0;
    }
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    tried.socket_errno = errno;
  } else {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(9);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      // A refused connection still means a socket was made.
      tried.socket_errno = errno == ECONNREFUSED ? 0 : errno;
    }
    close(fd);
  }
  return tried;
}

}  // namespace bioslogo::decoder
