#!/usr/bin/env bash
# Formats every man page in FOLDER with groff's man macros and all its warnings on; a warning or a
# page without NAME and SYNOPSIS sections fails.
set -euo pipefail
folder=$1
status=0
for page in "$folder"/*.[1-8]; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page: $warnings"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^\.SH $section\$" "$page" || {
      echo "FAIL: $page has no $section section"
      status=1
    }
  done
  echo "$(basename "$page"): formatted"
done
exit $status
