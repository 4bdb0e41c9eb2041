#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering rule, checked over the sources: a library folder includes only itself and the
# layers below it. The libraries below the faces and the engine never talk to the console,
# end the program or touch files; files/ touches files but never talks to the console or
# ends the program; terminal/ (the console both programs talk through) and bioslogo/ (the
# classic program's own folder) may do all of it.
#   core <- lzh <- bios;  core <- picture <- preview;  convert uses core picture;
#   engine uses core lzh bios picture preview;  files uses core;  png uses core;
#   terminal uses core picture preview;  bioslogo uses them all but convert;
#   tools (biostool) uses them all (convert's types only) but the classic program's folder.
# Prints every offending line and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
# A folder's entry: the folders it may include, then after "|" what it may not do:
# "console" (print, read keys, pause, end the program), "files" (open, create or remove files).
declare -A rules=(
  [core]="core | console files"
  [lzh]="core lzh | console files"
  [bios]="core lzh bios | console files"
  [picture]="core picture | console files"
  [preview]="core picture preview | console files"
  [convert]="core picture convert | console files"
  [engine]="core lzh bios picture preview engine | console files"
  [files]="core files | console"
  [png]="core png | console files"
  [terminal]="core picture preview terminal |"
  [bioslogo]="core lzh bios picture preview engine files terminal bioslogo |"
  [tools]="core lzh bios picture preview convert engine files png terminal decoder tools |"
)
# Console output, process ends, key reads and pauses; snprintf into a buffer is fine.
console='(^|[^[:alnum:]_])(printf|fprintf|vfprintf|puts|fputs|putchar|fputc|perror|exit|_exit|abort|quick_exit|getchar|fgetc|getc|sleep|usleep|nanosleep)[[:space:]]*\(|std::(cout|cerr|clog|cin)|(^|[^[:alnum:]_])(stdout|stderr|stdin)([^[:alnum:]_]|$)'
# Files: opening, creating, removing and renaming them.
files='(^|[^[:alnum:]_:.>]|std::)(fopen|freopen|tmpfile|mkstemp|open|openat|creat|unlink|remove|rename|opendir)[[:space:]]*\(|std::(ifstream|ofstream|fstream|filesystem)'
status=0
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
if [ $status -eq 0 ]; then echo "layers: every library folder keeps to its layer"; fi
exit $status
