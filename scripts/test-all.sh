#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test: the normal build, the sanitizer build, the layering rule, the
# installed tree and the Debian package (scripts/check-install.sh), the browser page, then
# the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in default asan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
echo "=== installation and package"
bash scripts/check-install.sh
echo "=== browser page"
bash scripts/test-web.sh
if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzz targets"
  scripts/fuzz.sh
fi
