#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks bioslogo as a user gets it: builds the default preset, installs it into a scratch
# prefix with `cmake --install`, checks the installed tree, runs the installed programs
# away from the source tree, renders both manual pages with `man --warnings` (any warning
# fails), builds the Debian package with cpack and checks its fields, its contents and the
# programs unpacked from it, and runs the completion test on the installed completions.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/default

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check-install: no project version in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}
# expect WHAT EXPECTED GOT: passes when the two texts are equal.
expect() {
  if [ "$2" = "$3" ]; then
    pass
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' || true
  fi
}
# A clean environment: the installed programs get nothing from the build.
run() { env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C "$@"; }

# programs BIN_DIR LABEL: the programs of one installed tree, run in a scratch folder of
# their own.
programs() {
  local bin=$1 label=$2 out status
  local dir="$work/run-$label"
  mkdir -p "$dir"
  cd "$dir"
  local program first
  for program in bioslogo biostool; do
    out=$(run "$bin/$program" --version) || true
    first="biostool $version"
    [ "$program" = bioslogo ] && first="bioslogo Version 2.0  Copyright (C) 2026 The bioslogo Authors"
    expect "$label: $program --version" "$first" "$(head -n 1 <<<"$out")"
    expect "$label: $program --version names the licence" \
      "Licence GPL-3.0-or-later: the GNU General Public License, version 3 or later." \
      "$(sed -n 2p <<<"$out")"
  done
  status=0
  out=$(run "$bin/bioslogo" --help) || status=$?
  expect "$label: bioslogo --help exit code" 0 "$status"
  expect "$label: bioslogo --help usage line" \
    "Usage:bioslogo [BIOSfile] [BmpFile] [/s][/f[<command1>]|/a[<command2>]]" \
    "$(sed -n 2p <<<"$out")"
  status=0
  out=$(run "$bin/biostool" --help) || status=$?
  expect "$label: biostool --help exit code" 0 "$status"
  case $out in
    *"Usage: biostool"*) pass ;;
    *) fail "$label: biostool --help prints no usage" ;;
  esac

  # The sample, through the installed programs: insert, get, clear.
  run "$bin/biostool" sample sample.bin sample.bmp >/dev/null || fail "$label: biostool sample"
  cp sample.bin original.bin
  out=$(run "$bin/bioslogo" sample.bin sample.bmp /a3 </dev/null 2>/dev/null) || true
  expect "$label: bioslogo insertion" "Successfully!" "$(tail -n 1 <<<"$out")"
  run "$bin/bioslogo" sample.bin saved.bmp /g </dev/null >/dev/null || true
  expect "$label: bioslogo /g writes a bitmap" BM "$(head -c 2 saved.bmp 2>/dev/null)"
  run "$bin/bioslogo" sample.bin /c </dev/null >/dev/null || true
  if cmp -s sample.bin original.bin; then pass; else fail "$label: /c does not give the sample back"; fi
  # A picture goes through the installed picture decoder: the sample bitmap to a PNG and
  # back to an 8-bit bitmap.
  run "$bin/biostool" convert sample.bmp logo.png --quiet </dev/null >/dev/null 2>&1 || true
  status=0
  run "$bin/biostool" convert logo.png converted.bmp --quiet </dev/null >/dev/null || status=$?
  expect "$label: biostool convert through the installed decoder" "0 BM" \
    "$status $(head -c 2 converted.bmp 2>/dev/null)"
  rm -f logo.png converted.bmp
  expect "$label: files left in the folder" "original.bin sample.bin sample.bmp saved.bmp" \
    "$(find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')"
  cd "$root"
}

# manuals LABEL PAGE...: each page renders without a warning, in ASCII and UTF-8, and
# names the other program.
manuals() {
  local label=$1 page errors loc
  shift
  for page in "$@"; do
    for loc in C C.UTF-8; do
      errors=$(LC_ALL=$loc MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || errors+=" (exit $?)"
      if [ -z "$errors" ]; then
        pass
      else
        fail "$label: man --warnings -l $page ($loc)"
        printf '    %s\n' "$errors"
      fi
    done
  done
}

# 1. cmake --install into a scratch prefix.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expect "installed tree" "bin/bioslogo
bin/biostool
libexec/bioslogo/bioslogo-picture-decoder
share/bash-completion/completions/bioslogo
share/bash-completion/completions/biostool
share/doc/bioslogo/copyright
share/man/man1/bioslogo.1
share/man/man1/biostool.1" "$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
for program in bioslogo biostool; do
  # Debug information may name the sources; the programs' own data must not.
  objcopy -O binary --only-section=.rodata "$prefix/bin/$program" "$work/rodata"
  if grep -qF "$root" "$work/rodata"; then fail "$program holds the source tree's path"; else pass; fi
done
programs "$prefix/bin" install
manuals install "$prefix"/share/man/man1/*.1

# Every command that biostool's usage names has a section in its manual page.
page=$(LC_ALL=C MANWIDTH=80 man -l "$prefix/share/man/man1/biostool.1" 2>/dev/null)
for command in $("$prefix/bin/biostool" --help | sed -n 's/^ *\(Usage:\)\{0,1\} *biostool \([a-z]*\).*/\2/p'); do
  if grep -qx "   $command" <<<"$page"; then pass; else fail "biostool.1 has no section for $command"; fi
done
# copyright PAGE_DIR LABEL DOCDIR: each page names the copyright file where that tree has it.
copyright() {
  local page
  for page in "$1"/*.1*; do
    if zcat -f "$page" | grep -qF "listed in $3/copyright."; then
      pass
    else
      fail "$2: $(basename "$page") does not name $3/copyright"
    fi
  done
}
copyright "$prefix/share/man/man1" install "$prefix/share/doc/bioslogo"
for program in bioslogo biostool; do
  other=$([ $program = bioslogo ] && echo biostool || echo bioslogo)
  if LC_ALL=C MANWIDTH=80 man -l "$prefix/share/man/man1/$program.1" 2>/dev/null |
    sed -n '/^SEE ALSO/,$p' | grep -q "$other(1)"; then
    pass
  else
    fail "$program.1 does not name $other(1) under SEE ALSO"
  fi
done

# 2. The Debian package.
if ! (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/package/bioslogo_"$version"-*_*.deb)
info=$(dpkg-deb -f "$deb")
field() { sed -n "s/^$1: //p" <<<"$info"; }
expect "package name" bioslogo "$(field Package)"
expect "package version" "$version-1" "$(field Version)"
expect "package section" utils "$(field Section)"
expect "package maintainer" "The bioslogo Authors <bioslogo@localhost>" "$(field Maintainer)"
expect "package summary" "edit the boot logo of PC BIOS image files" "$(field Description | head -n 1)"
if [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ]; then pass; else fail "package has no long description"; fi
for library in libc6 libchafa0 libpng16-16; do
  case ", $(field Depends)" in
    *", $library "*) pass ;;
    *) fail "package does not depend on $library: $(field Depends)" ;;
  esac
done
expect "package contents" "./usr/bin/bioslogo
./usr/bin/biostool
./usr/libexec/bioslogo/bioslogo-picture-decoder
./usr/share/bash-completion/completions/bioslogo
./usr/share/bash-completion/completions/biostool
./usr/share/doc/bioslogo/copyright
./usr/share/man/man1/bioslogo.1.gz
./usr/share/man/man1/biostool.1.gz" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
expect "package copyright file in Debian's format" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -n 1 "$unpacked/usr/share/doc/bioslogo/copyright")"
for program in bioslogo biostool; do
  if grep -qF "$root" "$unpacked/usr/bin/$program"; then fail "packaged $program names the source tree"; else pass; fi
done
programs "$unpacked/usr/bin" package
manuals package "$unpacked"/usr/share/man/man1/*.1.gz
copyright "$unpacked/usr/share/man/man1" package /usr/share/doc/bioslogo

# dpkg -i into a scratch root with a database of its own: it must unpack and configure the
# package, whose dependencies are then held to what this machine has installed.
dpkg_root="$work/root"
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status" "$dpkg_root/var/lib/dpkg/available"
if dpkg --root="$dpkg_root" --force-depends --force-script-chrootless -i "$deb" \
  >"$work/dpkg.log" 2>&1; then
  pass
else
  fail "dpkg -i into a scratch root"
  cat "$work/dpkg.log"
fi
expect "dpkg: package state" "install ok installed" \
  "$(dpkg-query --admindir="$dpkg_root/var/lib/dpkg" -W -f='${Status}' bioslogo 2>/dev/null)"
out=$(run "$dpkg_root/usr/bin/biostool" --version) || true
expect "dpkg: installed biostool --version" "biostool $version" "$(head -n 1 <<<"$out")"
# Each dependency "NAME (>= VERSION)" is installed here in such a version.
IFS=',' read -r -a depends <<<"$(field Depends)"
for depend in "${depends[@]}"; do
  read -r name relation wanted <<<"${depend//[()]/}"
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
  if [ -n "$have" ] && { [ -z "${relation:-}" ] || dpkg --compare-versions "$have" "$relation" "$wanted"; }; then
    pass
  else
    fail "dependency $depend is not met here (installed: ${have:-none})"
  fi
done

# 3. The installed completions.
completions="$prefix/share/bash-completion/completions"
if bash tests/shell/completion_test.sh "$completions/biostool" "$completions/bioslogo"; then
  pass
else
  fail "completion test"
fi

echo "check-install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
