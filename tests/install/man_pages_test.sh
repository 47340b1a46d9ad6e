#!/usr/bin/env bash
# The man pages: every page in FOLDER formats with groff's man macros without a warning and has
# its NAME, SYNOPSIS and DESCRIPTION sections; for each PAGE=PROGRAM pair, the page documents every
# subcommand and every long option the program's --help (and each subcommand's --help) names.
#
#   man_pages_test.sh FOLDER [PAGE=PROGRAM]...
set -uo pipefail
folder=$1
shift
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

for page in "$folder"/*.[1-8]; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^\.SH $section\$" "$page" || fail "$page has no $section section"
  done
  echo "$(basename "$page"): formatted"
done

# In roff a page writes "--delay-ms" as "\-\-delay\-ms".
documents_option() { grep -qF -- "${2//-/\\-}" "$1"; }
documents_command() { grep -qE "^\.(B|BR|BI) $2( |$)" "$1"; }

for pair in "$@"; do
  page=$folder/${pair%%=*} program=${pair#*=}
  commands=$("$program" --help 2>/dev/null |
    awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }')
  for command in $commands; do
    documents_command "$page" "$command" || fail "$page does not document the command $command"
  done
  for help in "" $commands; do
    # shellcheck disable=SC2086  # no command: the program's own help
    for option in $("$program" $help --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      documents_option "$page" "$option" || fail "$page does not document ${help:+$help }$option"
    done
  done
  echo "$(basename "$page"): documents what $(basename "$program") --help names"
done
exit $status
