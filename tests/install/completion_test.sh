#!/usr/bin/env bash
# The bash completion of halvofx, driven as bash drives it (COMP_WORDS, COMP_CWORD), with the
# halvofx of this build on the command line: commands and options from its help, parameter names
# from its own list, values left alone, section names of a preset file.
#
#   completion_test.sh COMPLETION_SCRIPT HALVOFX
set -uo pipefail
completion=$1 halvofx=$2
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvo-completion-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/sections.preset" <<'PRESET'
RNDR_MUTE = 0
[Movie]
  [ Late Night ]   # blanks around the name do not count
[Music] # a comment
RNDR_BALANCE = 3   # [not a section]
PRESET

failures=0
# expect "WORD WORD ..." [REPLY...]: the completion of the last word is exactly these replies.
expect() {
  local words=$1 expected
  shift
  expected=$( (($#)) && printf '%s\n' "$@" | sort | paste -sd' ')
  read -r -a COMP_WORDS <<<"$words"
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS=("$halvofx" "${COMP_WORDS[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _halvofx
  local got
  got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: halvofx $words<TAB> gave '$got', expected '$expected'"
    failures=$((failures + 1))
  else
    echo "ok: halvofx $words<TAB>"
  fi
}

expect "lo" load
expect "s" set show save store sync serve
expect "--" --help --library --version
expect "set --h" --help
expect "set rndr_band1_" RNDR_BAND1_TYPE RNDR_BAND1_FREQ RNDR_BAND1_GAIN RNDR_BAND1_Q \
  RNDR_BAND1_ACTIVE RNDR_BAND1_R_TYPE RNDR_BAND1_R_FREQ RNDR_BAND1_R_GAIN RNDR_BAND1_R_Q \
  RNDR_BAND1_R_ACTIVE
expect "set RNDR_MUTE "
expect "set RNDR_MUTE 1 RNDR_BALA" RNDR_BALANCE
expect "set --fs 48000 RNDR_BALA" RNDR_BALANCE
expect "set --fs "
expect "--library /x/lib.so set RNDR_BALA" RNDR_BALANCE
expect "get RNDR_MUTE RNDR_BALA" RNDR_BALANCE
expect "list RNDR_NR_EXP_RLS_MA" RNDR_NR_EXP_RLS_MAX
expect "load $work/sections.preset " Movie 'Late\ Night' Music
expect "load --check $work/sections.preset Mu" Music
expect "load $work/none.preset "
expect "load $work/sections.preset Music "
expect "store "
expect "response " eq1 eq2 eq3 bass treble crossover widener chain
expect "plot --channel " left right
expect "plot --channel left cr" crossover
expect "response --points "

((failures == 0)) && echo PASS
((failures == 0))
