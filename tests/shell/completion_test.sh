#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completions of biostool and bioslogo: each case sets the command line as bash
# hands it to a completion function (COMP_WORDS, COMP_CWORD), calls the function and
# compares COMPREPLY, sorted, with what is expected.
#   completion_test.sh BIOSTOOL_COMPLETION BIOSLOGO_COMPLETION
# tests the two given files: those the build makes (BUILD/completions/*.bash, from
# completions/*.bash.in) or the installed ones.
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: completion_test.sh BIOSTOOL_COMPLETION BIOSLOGO_COMPLETION" >&2
  exit 2
fi
biostool_completion=$(realpath "$1")
bioslogo_completion=$(realpath "$2")
# shellcheck source=/dev/null
source "$biostool_completion" || exit 1
# shellcheck source=/dev/null
source "$bioslogo_completion" || exit 1

# Files to complete, among them a name with a blank and a directory.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir roms
touch bios.bin 'my bios.rom' logo.bmp logo.png notes.txt roms/a.bin

passed=0
failed=0
# check FUNCTION 'EXPECTED WORDS|...' WORD... : the last WORD is the one being completed;
# EXPECTED is the sorted reply, words separated by '|' (empty for no reply).
check() {
  local function=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $got == "$expected" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $function [$*]"
    echo "  expected: $expected"
    echo "  got:      $got"
  fi
}

commands='clear|convert|get|info|insert|pack|render|sample|show|unpack|view|walk'
placements='a|a2|a3|f0|f00|f01|f1|f10|f11|f2|f20|f21|f3|f30|f31|f4|f40|f41'
files='bios.bin|logo.bmp|logo.png|my bios.rom|notes.txt|roms'

# biostool: commands, global options
check _biostool "$commands" biostool ''
check _biostool 'info|insert' biostool in
check _biostool '--help|--version' biostool --
check _biostool '' biostool nosuch x ''
# each command's options, less those already given
check _biostool '--colours|--fit|--force|--gray|--help|--no-bios-check|--output|--placement|--quiet' biostool insert bios.bin logo.bmp --
check _biostool '--colours|--fit|--force|--help|--no-bios-check|--output|--quiet' biostool insert bios.bin --gray --placement a2 --
check _biostool '--force|--help|--output|--quiet' biostool clear bios.bin --
check _biostool '--force|--help|--raw' biostool get bios.bin out.bmp --
check _biostool '--help|--insertion|--json' biostool walk bios.bin --
check _biostool '--help|--json' biostool info bios.bin --
check _biostool '--colours|--fit|--force|--gray|--help|--messages|--no-dither|--placement|--preview|--quiet|--size' \
  biostool convert logo.png out.bmp --
check _biostool '--no-dither' biostool convert logo.png out.bmp --n
check _biostool '--help' biostool show --
check _biostool '--force|--help' biostool sample a.bin b.bmp --
# option values
check _biostool "$placements" biostool insert bios.bin logo.bmp --placement ''
check _biostool 'a|a2|a3' biostool convert in.png out.bmp --placement a
check _biostool 'f4|f40|f41' biostool insert bios.bin logo.bmp --placement f4
check _biostool '128|16' biostool convert in.png out.bmp --colours 1
check _biostool 'logo.png|roms' biostool convert in.png out.bmp --preview ''
check _biostool "$files" biostool insert bios.bin logo.bmp --output ''
check _biostool 'bios.bin' biostool convert in.png out.bmp --fit bi
# files where files go, by the argument's place
check _biostool "$files" biostool info ''
check _biostool 'my bios.rom' biostool walk 'my'
check _biostool 'roms/a.bin' biostool show bios.bin roms/
check _biostool 'logo.bmp|logo.png|roms' biostool get bios.bin ''
check _biostool 'logo.bmp|roms' biostool convert logo.png ''
check _biostool "$files" biostool insert bios.bin --placement a3 ''
check _biostool 'logo.png|roms' biostool render logo.data ''
check _biostool '' biostool unpack bios.bin ''
check _biostool '' biostool pack bios.bin out.member ''

# bioslogo: slash options and codes, the long options, files
check _bioslogo '/f|/f0|/f00|/f01|/f1|/f10|/f11|/f2|/f20|/f21|/f3|/f30|/f31|/f4|/f40|/f41' \
  bioslogo bios.bin logo.bmp /f
check _bioslogo '/a|/a2|/a3' bioslogo bios.bin logo.bmp /A
check _bioslogo '/a|/a2|/a3|/c|/d|/f|/f0|/f00|/f01|/f1|/f10|/f11|/f2|/f20|/f21|/f3|/f30|/f31|/f4|/f40|/f41|/g|/n|/s|/t' \
  bioslogo bios.bin /
check _bioslogo '--help|--version' bioslogo --
check _bioslogo "$files" bioslogo ''
check _bioslogo 'logo.bmp|logo.png' bioslogo bios.bin lo
check _bioslogo 'my bios.rom' bioslogo my
check _bioslogo "$scratch/roms/a.bin" bioslogo "$scratch/roms/"
check _bioslogo 'roms/a.bin' bioslogo /g -- roms/

# Both functions are registered for their programs.
for program in biostool bioslogo; do
  if [[ $(complete -p "$program" 2>/dev/null) == "complete -F _$program $program" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: no completion registered for $program"
  fi
done

echo "completion: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
