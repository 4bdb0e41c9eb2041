# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for biostool: the commands, each command's options, the placement codes
# after --placement, and file names where a file goes.
# COMPREPLY=($(compgen ...)) is the way of completion functions; the words are split on
# purpose, with IFS set to a line end where names may hold blanks.
# shellcheck disable=SC2207

_biostool_files() {  # _biostool_files WORD [GLOB]: file names, or only those matching GLOB
  local word=$1 glob=${2:-} IFS=$'\n'
  if [[ -n $glob ]]; then
    # Directories too, so that a path can be walked down.
    COMPREPLY+=($(compgen -d -- "$word"))
    local f
    for f in $(compgen -f -- "$word"); do
      [[ -d $f ]] && continue
      # shellcheck disable=SC2053
      [[ ${f,,} == $glob ]] && COMPREPLY+=("$f")
    done
  else
    COMPREPLY+=($(compgen -f -- "$word"))
  fi
  compopt -o filenames 2>/dev/null || true
  return 0
}

_biostool() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  local commands="insert clear get show info walk convert pack unpack render view sample"
  local placements="f0 f1 f2 f3 f4 f00 f01 f10 f11 f20 f21 f30 f31 f40 f41 a a2 a3"

  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return 0
  fi

  local command=${COMP_WORDS[1]}
  local options=
  case $command in
    insert) options="--placement --gray --fit --colours --output --quiet --no-bios-check --force" ;;
    clear) options="--output --quiet --force" ;;
    get) options="--force --raw" ;;
    info) options="--json" ;;
    walk) options="--json --insertion" ;;
    convert)
      options="--size --colours --no-dither --gray --messages --fit --placement --preview --quiet --force"
      ;;
    pack | unpack | render | sample) options="--force" ;;
    show | view) ;;
    *) return 0 ;;
  esac
  options+=" --help"

  # The value of an option that takes one.
  case $prev in
    --placement)
      COMPREPLY=($(compgen -W "$placements" -- "$cur"))
      return 0
      ;;
    --colours | --colors)
      COMPREPLY=($(compgen -W "2 4 8 16 32 64 128 256" -- "$cur"))
      return 0
      ;;
    --size)
      COMPREPLY=($(compgen -W "640x480 320x240" -- "$cur"))
      return 0
      ;;
    --preview)
      _biostool_files "$cur" "*.png"
      return 0
      ;;
    --output | --fit)
      _biostool_files "$cur"
      return 0
      ;;
  esac

  if [[ $cur == -* ]]; then
    # Options not given yet.
    local option word left=()
    for option in $options; do
      for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
        [[ $word == "$option" ]] && continue 2
      done
      left+=("$option")
    done
    COMPREPLY=($(compgen -W "${left[*]}" -- "$cur"))
    return 0
  fi

  # Which argument this word is: count the arguments before it, skipping options and the
  # values of the options that take one.
  local i arg=0
  for ((i = 2; i < COMP_CWORD; i = i + 1)); do
    case ${COMP_WORDS[i]} in
      --placement | --output | --size | --colours | --colors | --fit | --preview) i=$((i + 1)) ;;
      -*) ;;
      *) arg=$((arg + 1)) ;;
    esac
  done

  case $command:$arg in
    get:1) _biostool_files "$cur" "*.@(bmp|png)" ;;
    convert:1) _biostool_files "$cur" "*.bmp" ;;
    render:1) _biostool_files "$cur" "*.png" ;;
    unpack:1) ;;  # an offset
    pack:2 | render:2 | view:1) ;;  # a member or file name to show, not a file on disk
    *) _biostool_files "$cur" ;;
  esac
  return 0
}

complete -F _biostool biostool
