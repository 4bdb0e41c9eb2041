// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's box: what the decoder program gives up before it looks at a picture.
#pragma once

namespace bioslogo::decoder {

// The most memory the decoder may take (RLIMIT_DATA) and its CPU time, all threads together.
constexpr unsigned long long kMemoryBytes = 2ull << 30;
constexpr unsigned long kCpuSeconds = 240;

// Bounds memory and CPU time and loads a seccomp filter under which opening a file, making
// a socket, running a program and tracing a process fail with EACCES (other architectures'
// system calls end the process). Threads, memory mapping and the pipes stay. Nothing when
// the box is closed, else what could not be done. It cannot be opened again.
const char* CloseBox();

// The test of the box: the errno of opening /dev/null for reading, and of making a socket
// and connecting it to the local machine (0 for what succeeded).
struct Attempts {
  int open_errno = 0;
  int socket_errno = 0;
};
Attempts TryTheBox();

}  // namespace bioslogo::decoder
