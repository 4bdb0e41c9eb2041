#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked .c, .cpp and .h file follows the repository's .clang-format.
# Outside a git checkout (a source tarball) there is no list of tracked files: it says so and
# passes. Under CI=true a missing clang-format is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed"
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 0
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to check"
  exit 0
fi
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "check-format: every tracked source follows .clang-format"
