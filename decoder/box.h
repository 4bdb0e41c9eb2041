// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's box: what the decoder program gives up before it looks at a picture.
#pragma once

#include <sys/types.h>

namespace bioslogo::decoder {

// The most memory the decoder may take (RLIMIT_DATA) and its CPU time, all threads together.
// Bounds the decoder was given that are lower stay.
constexpr unsigned long long kMemoryBytes = 2ull << 30;
constexpr unsigned long kCpuSeconds = 240;
// The user and group a decoder started as root runs as (the kernel's overflow user).
constexpr uid_t kBoxUser = 65534;
constexpr gid_t kBoxGroup = 65534;

// Before anything else and before any thread: a decoder started as root becomes kBoxUser
// and kBoxGroup with no supplementary groups; then, where the kernel allows unprivileged
// ones, the decoder enters new user, PID, network, mount and IPC namespaces. The PID
// namespace's first process waits for the decoder, its child, and the process that called
// waits for it: each ends as its child ended and never returns (the first one tells a
// signal by its exit status, since the kernel keeps a namespace's first process from
// signals of its own). The call returns in the decoder. Nothing on success (namespaces or
// not), else what could not be done.
const char* EnterNamespaces();

// Closes the box, for good: no capabilities (none in the bounding and ambient sets either),
// no new privileges, no core file, memory and CPU time bounded, and a seccomp filter that
// refuses (EPERM) every system call but those the decoding needs on the descriptors it holds:
// read and write, memory mapped and unmapped but never executable, futexes, clocks, random
// bytes, signals of its own, threads (clone with CLONE_THREAD only), its own limits read
// back, a thread's name, and the end. No path, no ioctl, no process, no socket, no kill.
// Nothing when the box is closed, else what could not be done.
const char* CloseBox();

// The test of the box: the errno of opening /dev/null for reading, and of making a socket
// and connecting it to the local machine (0 for what succeeded); the bounds of the data
// segment and of CPU time read back inside it (soft limits; RLIM_INFINITY as ~0).
struct Attempts {
  int open_errno = 0;
  int socket_errno = 0;
  unsigned long long data_bytes = 0;
  unsigned long long cpu_seconds = 0;
};
Attempts TryTheBox();

}  // namespace bioslogo::decoder
