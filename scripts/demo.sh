#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds bioslogo and shows its main job on a scratch copy of the bundled sample: the sample
# bitmap goes into the sample BIOS image as its logo (/a3), the logo is shown (/d in a
# terminal, /t otherwise), saved back as a bitmap (/g) and cleared out again (/c).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
bin="$PWD/build/default/bioslogo"
rm -rf demo
mkdir demo
cp build/default/sample/sample.bin build/default/sample/sample.bmp demo/
cd demo
echo "In $PWD, on a copy of the sample BIOS image (sample.bin) and bitmap (sample.bmp):"
echo

run() {
  echo "\$ bioslogo $*"
  "$bin" "$@" || echo "(exit code $?)"
  echo
}

show=/t
if [ -t 0 ] && [ -t 1 ]; then
  show=/d
  echo "(the logo is shown as the BIOS shows it; press a key to go on)"
fi
run sample.bin sample.bmp /a3
echo "\$ biostool info sample.bin"
"$PWD/../build/default/biostool" info sample.bin || echo "(exit code $?)"
echo
run sample.bin "$show"
run sample.bin logo-back.bmp /g
run sample.bin /c
cmp -s sample.bin ../build/default/sample/sample.bin && echo "sample.bin is back as it was: the clear run took the logo out again."
