#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time, seeded from the committed regression inputs and, when it is
# there, from the shared reference data. Any crash, leak or timeout fails the run.
#   FUZZ_SECONDS   time per target (default 90)
#   FUZZ_BUDGET    wall-clock seconds for all targets together (default 360); the time per
#                  target is cut so that the targets, FUZZ_JOBS at a time, fit in it
#   FUZZ_JOBS      targets run at the same time (default: the number of processors)
#   FUZZ_TARGETS   space-separated target names to run instead of every built one
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=../shared/corpus
jobs=${FUZZ_JOBS:-$(nproc)}
budget=${FUZZ_BUDGET:-360}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for binary in build/fuzz/fuzz_*; do
    [ -x "$binary" ] && targets+=("$(basename "$binary")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built" >&2
  exit 1
fi
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le ${#targets[@]} ] || jobs=${#targets[@]}
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
seconds=${FUZZ_SECONDS:-90}
if [ $((seconds * rounds)) -gt "$budget" ]; then
  seconds=$((budget / rounds))
fi
[ "$seconds" -ge 1 ] || seconds=1
echo "fuzz: ${#targets[@]} targets, $jobs at a time, ${seconds}s each"

# Seeds of a target: its committed regression inputs, then reference files when present.
seed() {  # seed TARGET GLOB...
  local target=$1
  shift
  mkdir -p "$work/$target"
  if [ -d "tests/fuzz/regressions/$target" ]; then
    find "tests/fuzz/regressions/$target" -maxdepth 1 -type f -exec cp {} "$work/$target/" \;
  fi
  local pattern f
  for pattern in "$@"; do
    # shellcheck disable=SC2086
    for f in $pattern; do
      [ -f "$f" ] && cp "$f" "$work/$target/"
    done
  done
  return 0
}
# Reference files that seed a target besides its own regression inputs.
shared_seeds() {
  case $1 in
    fuzz_unpack_member)
      echo "$shared/lh-decode/*.lzh $shared/lh5-encode/*-0000.member $shared/lh5-encode/run-*.member" ;;
    fuzz_lh5_encoder)
      echo "$shared/lh5-encode/[!l]*.in $shared/lh5-encode/logo-*rose*-0000.in $shared/lh5-encode/logo-im_text320-0000.in" ;;
    fuzz_module_walk | fuzz_engine) echo "$shared/bios/*.bin" ;;
    fuzz_bitmap_check | fuzz_bitmap_decode) echo "$shared/bmp/*.bmp" ;;
    fuzz_preview_header) echo "$shared/lh5-encode/logo-*.in" ;;
    fuzz_convert_decode) echo "$shared/bmp/*.bmp" ;;
  esac
}
for name in "${targets[@]}"; do
  # shellcheck disable=SC2046
  seed "$name" $(shared_seeds "$name")
done

# Longest input per target: whole images and logos where the target reads files.
max_len() {
  case $1 in
    fuzz_command_line) echo 4096 ;;
    fuzz_lh5_encoder) echo 70000 ;;
    *) echo 320000 ;;
  esac
}

run_target() {  # run_target NAME: runs one target, leaves its exit status in NAME.status
  local name=$1 status=0
  mkdir -p "$work/$name" "$work/$name.artifacts"
  (
    cd "$work/$name.artifacts"
    "$root/build/fuzz/$name" "$work/$name" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2560 -max_len="$(max_len "$name")" -print_final_stats=1
  ) >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

missing=0
for name in "${targets[@]}"; do
  if [ ! -x "build/fuzz/$name" ]; then
    echo "fuzz $name: no such target" >&2
    missing=1
  elif [ -z "$(ls -A "$work/$name" 2>/dev/null)" ]; then
    echo "fuzz $name: no seed inputs (tests/fuzz/regressions/$name is empty)" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1

for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$name" &
done
wait

status=0
for name in "${targets[@]}"; do
  code=$(cat "$work/$name.status" 2>/dev/null || echo '?')
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -Eo '[0-9]+$' || true)
  if [ "$code" = 0 ] && [ -n "$runs" ]; then
    echo "fuzz $name: ok, $runs executions in ${seconds}s"
  else
    echo "fuzz $name: FAILED (exit status $code, ${runs:-?} executions)"
    tail -n 60 "$work/$name.log"
    # The inputs that failed outlive the run, to be looked at and kept as regressions.
    mkdir -p "build/fuzz/artifacts/$name"
    find "$work/$name.artifacts" -maxdepth 1 -type f -exec cp {} "build/fuzz/artifacts/$name/" \;
    echo "failing inputs: build/fuzz/artifacts/$name/"
    ls "build/fuzz/artifacts/$name"
    status=1
  fi
done
exit $status
