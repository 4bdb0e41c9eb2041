#!/usr/bin/env bash
# The layering rule, checked over the sources: a library folder includes only itself and the
# layers below it, and never talks to the console or ends the program.
#   core <- lzh <- bios;  core <- picture <- preview;  convert uses core;  app uses them all.
# Prints every offending line and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [core]="core"
  [lzh]="core lzh"
  [bios]="core lzh bios"
  [picture]="core picture"
  [preview]="core picture preview"
  [convert]="core convert"
)
# Console output, process ends, key reads, pauses and files; snprintf into a buffer is fine.
console='(^|[^[:alnum:]_])(printf|fprintf|vfprintf|puts|fputs|putchar|fputc|perror|exit|_exit|abort|quick_exit|getchar|fgetc|getc|fopen|freopen|tmpfile|mkstemp|sleep|usleep|nanosleep)[[:space:]]*\(|std::(cout|cerr|clog|cin)|(^|[^[:alnum:]_])(stdout|stderr|stdin)([^[:alnum:]_]|$)'
status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      number=${line%%:*}
      text=${line#*:}
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
      ok=0
      for a in ${allowed[$layer]}; do [ "$target" = "$a" ] && ok=1; done
      if [ $ok -eq 0 ]; then
        echo "$file:$number: $layer/ may not include $target/: $text"
        status=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$file" || true)
    # Comments do not count: drop // comments before looking for console calls.
    while IFS= read -r line; do
      echo "$file:${line%%:*}: $layer/ may not use the console or end the program: ${line#*:}"
      status=1
    done < <(sed -E 's#//.*$##' "$file" | grep -nE "$console" || true)
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if [ $status -eq 0 ]; then echo "layers: every library folder keeps to its layer"; fi
exit $status
