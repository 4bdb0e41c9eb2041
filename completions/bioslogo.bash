# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for bioslogo: its slash options and placement codes, --help and
# --version, and file names. A word that is a slash and letters is taken as an option;
# once no option starts that way (/home...), it is completed as a path.
# COMPREPLY=($(compgen ...)) is the way of completion functions; the words are split on
# purpose, with IFS set to a line end where names may hold blanks.
# shellcheck disable=SC2207

_bioslogo() {
  local cur=${COMP_WORDS[COMP_CWORD]} IFS=$'\n'
  COMPREPLY=()
  local options=(/a /a2 /a3 /c /d /f /f0 /f1 /f2 /f3 /f4 /f00 /f01 /f10 /f11 /f20 /f21 /f30
    /f31 /f40 /f41 /g /n /s /t)

  # After a "--" every word is a file name.
  local i
  for ((i = 1; i < COMP_CWORD; i = i + 1)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null || true
      return 0
    fi
  done

  if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W $'--help\n--version\n-h' -- "$cur"))
    return 0
  fi
  if [[ $cur =~ ^/[A-Za-z0-9]*$ ]]; then
    COMPREPLY=($(compgen -W "$(printf '%s\n' "${options[@]}")" -- "${cur,,}"))
    ((${#COMPREPLY[@]} > 0)) && return 0
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null || true
  return 0
}

complete -F _bioslogo bioslogo
