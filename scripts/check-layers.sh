#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering rule, checked over the sources: a layer's folder includes only itself and the
# layers it builds on, and its code does not do what its layer may not (talk to the console,
# end the program, touch files). The layers and their rules are listed once, in
# cmake/layers.cmake, which prints them when CMake runs it as a script; the build gives each
# layer an include root of the same folders. Every folder of sources but the tests' and the
# benchmarks' is a layer. Prints every offending line and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
# A layer's entry: the folders it may include, then after "|" what it may not do:
# "console" (print, read keys, pause, end the program), "files" (open, create or remove files).
declare -A rules=()
while IFS='|' read -r layer allowed forbidden; do
  rules[$layer]="$allowed | $forbidden"
done < <(cmake -P cmake/layers.cmake)
[ ${#rules[@]} -gt 0 ] || { echo "layers: cmake/layers.cmake lists no layer"; exit 1; }
status=0
for folder in */; do
  folder=${folder%/}
  case $folder in tests | bench | build*) continue ;; esac
  if [ -z "${rules[$folder]+set}" ] &&
    [ -n "$(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print -quit)" ]; then
    echo "$folder/: holds sources but is no layer of cmake/layers.cmake"
    status=1
  fi
done
# Console output, process ends, key reads and pauses; snprintf into a buffer is fine.
console='(^|[^[:alnum:]_])(printf|fprintf|vfprintf|puts|fputs|putchar|fputc|perror|exit|_exit|abort|quick_exit|getchar|fgetc|getc|sleep|usleep|nanosleep)[[:space:]]*\(|std::(cout|cerr|clog|cin)|(^|[^[:alnum:]_])(stdout|stderr|stdin)([^[:alnum:]_]|$)'
# Files: opening, creating, removing and renaming them.
files='(^|[^[:alnum:]_:.>]|std::)(fopen|freopen|tmpfile|mkstemp|open|openat|creat|unlink|remove|rename|opendir)[[:space:]]*\(|std::(ifstream|ofstream|fstream|filesystem)'
for layer in "${!rules[@]}"; do
  [ -d "$layer" ] || continue
  allowed=${rules[$layer]%%|*}
  forbidden=${rules[$layer]#*|}
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      number=${line%%:*}
      text=${line#*:}
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
      ok=0
      for a in $allowed; do [ "$target" = "$a" ] && ok=1; done
      if [ $ok -eq 0 ]; then
        echo "$file:$number: $layer/ may not include $target/: $text"
        status=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$file" || true)
    # Comments do not count: drop // comments before looking for console and file calls.
    for kind in $forbidden; do
      if [ "$kind" = console ]; then
        pattern=$console what="use the console or end the program"
      else
        pattern=$files what="open, create or remove files"
      fi
      while IFS= read -r line; do
        echo "$file:${line%%:*}: $layer/ may not $what: ${line#*:}"
        status=1
      done < <(sed -E 's#//.*$##' "$file" | grep -nE "$pattern" || true)
    done
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if [ $status -eq 0 ]; then echo "layers: every folder keeps to its layer"; fi
exit $status
