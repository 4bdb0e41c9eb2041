// The one registry of the run's temporary files. Every temporary file is registered the
// moment its name is reserved; it leaves the registry when it is removed or when it takes
// the place of a user's file. EndOfRunCleanup removes whatever is still registered; it is
// also called from the signal handlers, so the registry keeps its names in plain storage
// that a handler can read.
#pragma once

#include <string>

namespace bioslogo {

void RegisterTempFile(const std::string& name);
// The file is no longer the registry's (it was renamed into place or removed by its user).
void ForgetTempFile(const std::string& name);
// Removes the file (if it exists) and forgets it.
void RemoveTempFile(const std::string& name);
bool IsTempFileRegistered(const std::string& name);

// Removes every registered temporary file and restores the terminal. Safe to call more than
// once; later calls find nothing left to do.
void EndOfRunCleanup();

// SIGINT, SIGTERM and SIGHUP run the cleanup, then end the program by the signal; SIGXFSZ
// is ignored so that a write beyond the file size limit fails like any other write.
void InstallSignalCleanup();

}  // namespace bioslogo
