#include "driver/temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"

namespace bioslogo {
namespace {

// A run has at most a handful of temporary files; the table is generous.
constexpr int kMaxTempFiles = 32;
// Names are owned by the table (strdup); a slot is live while its pointer is set.
char* volatile g_names[kMaxTempFiles];

int FindSlot(const std::string& name) {
  for (int i = 0; i < kMaxTempFiles; ++i) {
    char* n = g_names[i];
    if (n != nullptr && name == n) return i;
  }
  return -1;
}

void ReleaseSlot(int i) {
  char* n = g_names[i];
  g_names[i] = nullptr;
  std::free(n);
}

extern "C" void OnTerminatingSignal(int sig) {
  // Only async-signal-safe work here: unlink the names and restore the terminal.
  for (int i = 0; i < kMaxTempFiles; ++i) {
    char* n = g_names[i];
    if (n != nullptr) unlink(n);
  }
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void RegisterTempFile(const std::string& name) {
  if (name.empty() || FindSlot(name) >= 0) return;
  for (int i = 0; i < kMaxTempFiles; ++i) {
    if (g_names[i] == nullptr) {
      g_names[i] = strdup(name.c_str());
      return;
    }
  }
  // More temporary files than any run makes: a programming error, not a user's.
  std::abort();
}

void ForgetTempFile(const std::string& name) {
  int i = FindSlot(name);
  if (i >= 0) ReleaseSlot(i);
}

void RemoveTempFile(const std::string& name) {
  if (name.empty()) return;
  std::remove(name.c_str());
  ForgetTempFile(name);
}

bool IsTempFileRegistered(const std::string& name) { return FindSlot(name) >= 0; }

void EndOfRunCleanup() {
  for (int i = 0; i < kMaxTempFiles; ++i) {
    char* n = g_names[i];
    if (n != nullptr) {
      std::remove(n);
      ReleaseSlot(i);
    }
  }
  RestoreTerminal();
}

void InstallSignalCleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminatingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&sa.sa_mask, sig);
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
  }
  // A write beyond the file size limit fails with EFBIG instead of killing the program, so
  // the failure is reported and the temporary files are removed like after any other.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace bioslogo
