// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/box.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace bioslogo::decoder {
namespace {

bool Bound(int resource, rlim_t soft, rlim_t hard) {
  rlimit now{};
  if (getrlimit(resource, &now) != 0) return false;
  // Never above what the decoder was given.
  if (now.rlim_max != RLIM_INFINITY && hard > now.rlim_max) hard = now.rlim_max;
  if (now.rlim_cur != RLIM_INFINITY && soft > now.rlim_cur) soft = now.rlim_cur;
  if (soft > hard) soft = hard;
  const rlimit bound{soft, hard};
  return setrlimit(resource, &bound) == 0;
}

bool DropRoot() {
  if (geteuid() != 0 && getuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setresgid(kBoxGroup, kBoxGroup, kBoxGroup) == 0 &&
         setresuid(kBoxUser, kBoxUser, kBoxUser) == 0 && getuid() != 0 && geteuid() != 0;
}

bool DropCapabilities() {
  // The bounding set needs CAP_SETPCAP, which a process has in its own user namespace; out
  // of one, an unprivileged process has nothing to drop.
  for (int cap = 0; cap <= 63; ++cap) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2]{};
  return syscall(SYS_capset, &header, none) == 0;
}

// The exit status by which the PID namespace's first process tells that the decoder was
// ended by signal N: kSignalled + N (the decoder itself ends with 0 or 1).
constexpr int kSignalled = 128;

// Waits for the child, holding nothing, and ends as it ended. The PID namespace's first
// process cannot be ended by a signal of its own (the kernel ignores them), so `first` tells
// a signal by its exit status, and the process outside turns it back into the signal.
[[noreturn]] void WaitAndEndAsIt(pid_t child, bool first) {
  for (int fd = 0; fd <= 2; ++fd) close(fd);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) _exit(1);
  }
  int signal_number = 0;
  if (WIFSIGNALED(status)) {
    signal_number = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) > kSignalled) {
    signal_number = WEXITSTATUS(status) - kSignalled;
  }
  if (signal_number != 0) {
    if (first) _exit(kSignalled + signal_number);
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(1);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

struct Rule {
  int call;
  unsigned count;  // argument comparisons
  scmp_arg_cmp args[2];
};

// One comparison of a call's argument: libseccomp's SCMP_A0 ... SCMP_A5 without their C
// compound literals.
constexpr scmp_arg_cmp Arg(unsigned int arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{arg, op, a, b};
}

}  // namespace

const char* EnterNamespaces() {
  if (!DropRoot()) return "it cannot give up root";
  // A change of user has cleared it: the decoder lives no longer than biostool.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC) != 0) {
    return nullptr;  // the kernel allows none: the box holds without them
  }
  // Outside, the first process of the namespace, and in it the decoder; each lives no longer
  // than the one that waits for it.
  const pid_t first = fork();
  if (first < 0) return "it cannot start in its namespaces";
  if (first > 0) WaitAndEndAsIt(first, false);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const pid_t decoder = fork();
  if (decoder < 0) _exit(1);
  if (decoder > 0) WaitAndEndAsIt(decoder, true);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  return nullptr;
}

const char* CloseBox() {
  if (!DropRoot()) return "it cannot give up root";
  if (!DropCapabilities()) return "its capabilities cannot be dropped";
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "it cannot give up new privileges";
#if !defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow memory alone is larger: its builds go without the bound.
  if (!Bound(RLIMIT_DATA, kMemoryBytes, kMemoryBytes)) return "its memory cannot be bounded";
#endif
  // SIGXCPU at the bound ends the decoder; SIGKILL a little later if it is caught.
  if (!Bound(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 5)) return "its CPU time cannot be bounded";
  if (!Bound(RLIMIT_CORE, 0, 0)) return "its core file cannot be refused";

  // The calls below are those the decoding was seen to make (strace over JPEG, CMYK JPEG,
  // PNG, GIF, WebP, TIFF, HEIF, AVIF and BMP files), and the few that go with them; a call
  // that a library makes and may fail (opening /proc/stat for the processors' number) fails.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return "its system calls cannot be filtered";
  const scmp_arg_cmp no_exec = Arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
  const Rule rules[] = {
      // the protocol's descriptors, and the descriptors libraries close after themselves
      {SCMP_SYS(read), 0, {}},
      {SCMP_SYS(readv), 0, {}},
      {SCMP_SYS(write), 0, {}},
      {SCMP_SYS(writev), 0, {}},
      {SCMP_SYS(close), 0, {}},
      // memory, never executable
      {SCMP_SYS(mmap), 1, {no_exec}},
      {SCMP_SYS(mprotect), 1, {no_exec}},
      {SCMP_SYS(munmap), 0, {}},
      {SCMP_SYS(mremap), 0, {}},
      {SCMP_SYS(brk), 0, {}},
      {SCMP_SYS(madvise), 0, {}},
      // threads: clone only for a thread of this process
      {SCMP_SYS(clone), 1, {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)}},
      {SCMP_SYS(futex), 0, {}},
      {SCMP_SYS(set_robust_list), 0, {}},
      {SCMP_SYS(rseq), 0, {}},
      {SCMP_SYS(gettid), 0, {}},
      {SCMP_SYS(getpid), 0, {}},
      {SCMP_SYS(sched_yield), 0, {}},
      {SCMP_SYS(sched_getaffinity), 0, {}},
      {SCMP_SYS(sysinfo), 0, {}},
      {SCMP_SYS(prctl), 1, {Arg(0, SCMP_CMP_EQ, PR_SET_NAME)}},
      // clocks and random bytes
      {SCMP_SYS(clock_gettime), 0, {}},
      {SCMP_SYS(clock_getres), 0, {}},
      {SCMP_SYS(gettimeofday), 0, {}},
      {SCMP_SYS(clock_nanosleep), 0, {}},
      {SCMP_SYS(nanosleep), 0, {}},
      {SCMP_SYS(getrandom), 0, {}},
      // its own signals
      {SCMP_SYS(rt_sigaction), 0, {}},
      {SCMP_SYS(rt_sigprocmask), 0, {}},
      {SCMP_SYS(rt_sigreturn), 0, {}},
      {SCMP_SYS(sigaltstack), 0, {}},
      // its own limits, read only
      {SCMP_SYS(prlimit64), 2, {Arg(0, SCMP_CMP_EQ, 0), Arg(2, SCMP_CMP_EQ, 0)}},
      {SCMP_SYS(getrlimit), 0, {}},
      // the end
      {SCMP_SYS(exit), 0, {}},
      {SCMP_SYS(exit_group), 0, {}},
  };
  bool ok = true;
  for (const Rule& r : rules) {
    if (r.call < 0) continue;  // not a call of this architecture
    ok = ok && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, r.call, r.count, r.args) == 0;
  }
  // clone3 hides its flags from the filter: "not there", so that threads are made by clone.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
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
  rlimit data{}, cpu{};
  getrlimit(RLIMIT_DATA, &data);
  getrlimit(RLIMIT_CPU, &cpu);
  tried.data_bytes = data.rlim_cur;
  tried.cpu_seconds = cpu.rlim_cur;
  return tried;
}

}  // namespace bioslogo::decoder
