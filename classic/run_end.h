// SPDX-License-Identifier: GPL-3.0-or-later
// Ending a run. The steps below a run return a RunStep: their value, or a RunStop with the
// exit code when the run cannot go on (the step has printed its messages and removed what it
// made). Only the top of a run ends it, through EndRun: it throws RunEnded, which main
// catches; main then runs EndOfRunCleanup and returns the code.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace bioslogo::classic {

struct RunEnded {
  int code;
};

[[noreturn]] void EndRun(int code);

// A step's word that the run ends, and with which exit code.
struct RunStop {
  int exit_code;
};

[[noreturn]] inline void EndRun(RunStop stop) {
  EndRun(stop.exit_code);
}

// The value of a step, or its stop.
template <class T>
class [[nodiscard]] RunStep {
 public:
  RunStep(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  RunStep(RunStop stop) : state_(std::in_place_index<1>, stop) {}         // NOLINT

  explicit operator bool() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  RunStop stop() const { return std::get<1>(state_); }

 private:
  std::variant<T, RunStop> state_;
};

// A step without a value: done, or its stop.
template <>
class [[nodiscard]] RunStep<void> {
 public:
  RunStep() = default;
  RunStep(RunStop stop) : stop_(stop) {}  // NOLINT

  explicit operator bool() const { return !stop_; }
  RunStop stop() const { return *stop_; }

 private:
  std::optional<RunStop> stop_;
};

using RunStatus = RunStep<void>;

// At the top of a run: the step's value, or the end of the run with its exit code.
template <class T>
T OrEndRun(RunStep<T> step) {
  if (!step) EndRun(step.stop());
  return std::move(step).value();
}
inline void OrEndRun(RunStatus step) {
  if (!step) EndRun(step.stop());
}

// Removes every registered temporary file and restores the terminal. Safe to call more than
// once; later calls find nothing left to do.
void EndOfRunCleanup();

// SIGINT, SIGTERM and SIGHUP run the cleanup (files and terminal), then end the program by
// the signal; SIGXFSZ is ignored so that a write beyond the file size limit fails like any
// other write.
void InstallSignalCleanup();

}  // namespace bioslogo::classic
