// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace bioslogo::files {
namespace {

// A run has at most a handful of temporary files; the table is generous.
constexpr int kMaxTempFiles = 32;
// Room for any path the system can open, with its terminating zero.
constexpr size_t kNameBytes = PATH_MAX;

// The names live in the table itself, so a signal handler never follows a pointer into
// memory that is being released. A slot's name is written while the slot is free and the
// slot is published only then; it is withdrawn before its bytes can change again. The
// handler reads only published slots.
char g_names[kMaxTempFiles][kNameBytes];
volatile sig_atomic_t g_live[kMaxTempFiles];

int FindSlot(const std::string& name) {
  for (int i = 0; i < kMaxTempFiles; ++i) {
    if (g_live[i] != 0 && name == g_names[i]) return i;
  }
  return -1;
}

void ReleaseSlot(int i) {
  g_live[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void (*volatile g_after_removal)() = nullptr;

extern "C" void OnTerminatingSignal(int sig) {
  // Only async-signal-safe work here: unlink the names and hand over to the face's own
  // restoration (its terminal).
  for (int i = 0; i < kMaxTempFiles; ++i) {
    if (g_live[i] != 0) unlink(g_names[i]);
  }
  if (g_after_removal != nullptr) g_after_removal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

TerminatingSignalsBlocked::TerminatingSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kTerminatingSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &saved);
}

TerminatingSignalsBlocked::~TerminatingSignalsBlocked() {
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

namespace {

bool StoreName(const std::string& name) {
  if (name.size() >= kNameBytes || name.find('\0') != std::string::npos) return false;
  for (int i = 0; i < kMaxTempFiles; ++i) {
    if (g_live[i] == 0) {
      std::memcpy(g_names[i], name.c_str(), name.size() + 1);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_live[i] = 1;
      return true;
    }
  }
  return false;
}

}  // namespace

bool KeepTempFile(const std::string& name) {
  if (name.empty() || FindSlot(name) >= 0 || StoreName(name)) return true;
  // A file that the registry cannot hold would outlive the run unnoticed: it goes now.
  std::remove(name.c_str());
  return false;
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

bool IsTempFileRegistered(const std::string& name) {
  return FindSlot(name) >= 0;
}

void RemoveAllTempFiles() {
  for (int i = 0; i < kMaxTempFiles; ++i) {
    if (g_live[i] != 0) {
      std::remove(g_names[i]);
      ReleaseSlot(i);
    }
  }
}

void InstallTempFileSignalCleanup(void (*after_removal)()) {
  g_after_removal = after_removal;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminatingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kTerminatingSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kTerminatingSignals) sigaction(sig, &sa, nullptr);
  // A write beyond the file size limit fails with EFBIG instead of killing the program, so
  // the failure is reported and the temporary files are removed like after any other.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace bioslogo::files
