#!/usr/bin/env bash
# Builds bioslogo and shows its main job on a scratch copy of the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
bin="$PWD/build/default/bioslogo"
rm -rf demo && mkdir demo && cp build/default/sample/sample.bin build/default/sample/sample.bmp demo/
cd demo
run() {
  echo "\$ bioslogo $*"
  "$bin" "$@" || echo "(exit code $?)"
  echo
}
run
