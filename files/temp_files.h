// SPDX-License-Identifier: GPL-3.0-or-later
// The one registry of the run's temporary files. Every temporary file is registered the
// moment its name is reserved; it leaves the registry when it is removed or when it takes
// the place of a user's file. RemoveAllTempFiles removes whatever is still registered; the
// signal handlers do the same, so the registry keeps its names in fixed storage of
// its own that a handler can read at any moment.
#pragma once

#include <signal.h>

#include <string>

namespace bioslogo::files {

// Registers an existing file. When the registry cannot hold the name (too many files, or a
// name longer than any path), the file is removed and false is returned: no file is left
// behind unnoticed.
bool KeepTempFile(const std::string& name);
// The file is no longer the registry's (it was renamed into place or removed by its user).
void ForgetTempFile(const std::string& name);
// Removes the file (if it exists) and forgets it.
void RemoveTempFile(const std::string& name);
bool IsTempFileRegistered(const std::string& name);

// Removes every registered temporary file. Safe to call more than once; later calls find
// nothing left to do.
void RemoveAllTempFiles();

// SIGINT, SIGTERM and SIGHUP remove every registered file, then call `after_removal` (which
// must be async-signal-safe; nullptr for none), then end the program by the signal. SIGXFSZ
// is ignored so that a write beyond the file size limit fails like any other write.
void InstallTempFileSignalCleanup(void (*after_removal)());

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, for steps that create a file and
// register it: a signal in between would leave a file the cleanup does not know.
struct TerminatingSignalsBlocked {
  TerminatingSignalsBlocked();
  ~TerminatingSignalsBlocked();
  TerminatingSignalsBlocked(const TerminatingSignalsBlocked&) = delete;
  TerminatingSignalsBlocked& operator=(const TerminatingSignalsBlocked&) = delete;
  sigset_t saved;
};

}  // namespace bioslogo::files
