#!/usr/bin/env bash
# Boots a Wine prefix with the simulated DSP driver installed, or shuts it down again.
#
#   wine-device-prefix.sh --wine-run WINE_RUN --prefix DIR --install FILE.reg --control CTL.exe
#                         [--started N] --boot
#       installs the driver (regedit /S FILE.reg) the first time, or when FILE.reg changed, and
#       (re)starts the prefix, so that Wine runs the driver from a fresh start; returns once the
#       driver serves with N interfaces started (default 2: the install fixture's device nodes)
#   wine-device-prefix.sh --wine-run WINE_RUN --prefix DIR --shutdown
#       ends every Wine process of the prefix, the driver's included
#
# WINE_RUN is cmake/wine-run.sh, which runs the prefix's Wine processes with their output in
# DIR.log: the driver's process inherits the standard streams of the command that boots the
# prefix, so it is never booted by a test program.
set -uo pipefail

usage() {
  echo "usage: $0 --wine-run WINE_RUN --prefix DIR (--install FILE.reg --control CTL.exe" \
       "[--started N] --boot | --shutdown)" >&2
  exit 2
}

wine_run= prefix= install= control= started=2 action=
while (($#)); do
  case $1 in
    --wine-run) wine_run=${2-}; shift 2 || usage ;;
    --prefix) prefix=${2-}; shift 2 || usage ;;
    --install) install=${2-}; shift 2 || usage ;;
    --control) control=${2-}; shift 2 || usage ;;
    --started) started=${2-}; shift 2 || usage ;;
    --boot | --shutdown) action=$1; shift ;;
    *) usage ;;
  esac
done
[[ -n $wine_run && -n $prefix && -n $action ]] || usage

run() { "$wine_run" --prefix "$prefix" "$@"; }

# Z: is the Unix root in every prefix Wine creates.
windows_path() {
  local path
  path=$(realpath -m -- "$1")
  printf 'Z:%s' "${path//\//\\}"
}

if [[ $action == --shutdown ]]; then
  run --shutdown
  exit
fi

[[ -r $install && -n $control ]] || usage

# regedit /S reports nothing through its exit status; the wait tells whether the install took.
install_and_restart() {
  run regedit.exe /S "$(windows_path "$install")" || return 1
  cp "$install" "$installed" || return 1
  # Wine starts root device nodes when the prefix starts: the driver comes with the next boot.
  run --shutdown && run --boot
}

wait_for_driver() { run "$control" wait --started "$started" --timeout-ms 20000; }

installed=$prefix/adspsim-installed.reg
# A server left over from an earlier run holds the driver with that run's state.
run --shutdown || exit 1
run --boot || exit 1
if ! cmp -s "$install" "$installed"; then
  install_and_restart || exit 1
fi
# Once more from the fixture when the driver does not come, e.g. its device nodes were removed.
if ! wait_for_driver && ! { install_and_restart && wait_for_driver; }; then
  echo "wine-device-prefix.sh: the driver did not start; the prefix's output is in $prefix.log" >&2
  exit 1
fi
