#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time, seeded from the project's own fixtures and, when it is there, from
# the shared reference data. Any crash, leak or timeout fails the run.
#   FUZZ_SECONDS   time per target (default 90)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-90}
shared=../shared/corpus

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds per target: the committed regression inputs, then reference files when present.
seed() {  # seed TARGET GLOB...
  local target=$1
  shift
  mkdir -p "$work/$target"
  if [ -d "tests/fuzz_regressions/$target" ]; then
    cp tests/fuzz_regressions/"$target"/* "$work/$target/" 2>/dev/null || true
  fi
  local pattern
  for pattern in "$@"; do
    # shellcheck disable=SC2086
    for f in $pattern; do
      [ -f "$f" ] && cp "$f" "$work/$target/"
    done
  done
  return 0
}
seed fuzz_command_line
seed fuzz_unpack_member "$shared/lh-decode/*.lzh" "$shared/lh5-encode/*-0000.member" "$shared/lh5-encode/run-*.member"
seed fuzz_module_walk "$shared/bios/*.bin"
seed fuzz_bitmap_check "$shared/bmp/*.bmp"
seed fuzz_preview_header "$shared/lh5-encode/logo-*.in"
printf 'bios.bin\0logo.bmp\0/a3' >"$work/fuzz_command_line/seed1"
printf 'x/f41 y /s/n' >"$work/fuzz_command_line/seed2"

status=0
pids=()
names=()
for target in build/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name" "$work/$name.artifacts"
  (
    cd "$work/$name.artifacts"
    "$OLDPWD/$target" "$work/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
      -max_len=320000 -print_final_stats=1 >"$work/$name.log" 2>&1
  ) &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -Eo '[0-9]+$' || echo '?')
    echo "fuzz $name: ok, $runs executions"
  else
    echo "fuzz $name: FAILED"
    tail -n 60 "$work/$name.log"
    ls "$work/$name.artifacts"
    status=1
  fi
done
exit $status
