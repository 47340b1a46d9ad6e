#!/usr/bin/env bash
# Runs the Windows programs of the mingw build under Wine, in a private prefix inside the build tree.
# It is the build's CMAKE_CROSSCOMPILING_EMULATOR (see mingw-w64-x86_64.cmake).
#
#   wine-run.sh --prefix DIR --boot       create the prefix (first time) and start its wineserver
#                                         and system processes; all their output goes to DIR.log
#   wine-run.sh --prefix DIR --shutdown   end every Wine process of the prefix and wait for it
#   wine-run.sh --prefix DIR PROGRAM [ARGS...]
#                                         run PROGRAM; its exit code is this script's
#
# CTest runs --boot before the first and --shutdown after the last Windows test (the wine_prefix
# fixture of HalvoTest.cmake). A wineserver and the system processes keep the file descriptors they
# were started with, and CTest waits for every holder of a test's output pipe: so they are started
# here with their output in DIR.log, never by a test program, and no Wine process outlives the run.
#
# Registry fixtures, set by halvo_add_test(... REGISTRY file.reg) or REGISTRY_RUNTIME:
#   HALVO_WINE_REGISTRY_RESET=1          the product's key tree is deleted before PROGRAM runs and
#                                        again after it, so that no test sees another one's values
#   HALVO_WINE_REGISTRY_IMPORT=file.reg  imported with "regedit /S" after the reset, before PROGRAM
set -uo pipefail

usage() {
  echo "usage: $0 --prefix DIR (--boot | --shutdown | PROGRAM [ARGS...])" >&2
  exit 2
}

[[ $# -ge 3 && $1 == --prefix ]] || usage
# Wine wants an absolute prefix.
prefix=$(realpath -m -- "$2")
shift 2

# The key tree every registry fixture of the project lives under.
readonly product_key='HKEY_LOCAL_MACHINE\SOFTWARE\Halvo Audio'
# A wineserver outlives its last client by this many seconds, so that consecutive tests share one
# server and one set of system processes; --shutdown ends it at once.
readonly server_linger_seconds=60

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries or file associations written to $HOME.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
# Wine derives the ANSI code page from the Unix locale: C.UTF-8 gives every run code page 1252 (and
# UTF-8 Unix file names), whatever the locale of the machine.
export LC_ALL=C.UTF-8

find_tool() {
  local candidate
  for candidate in "$@"; do
    if [[ -x $candidate ]]; then
      echo "$candidate"
      return 0
    fi
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  echo "wine-run.sh: none of $* is installed" >&2
  return 1
}
wine=$(find_tool /usr/lib/wine/wine64 wine64 wine) || exit 1
wineserver=$(find_tool /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver wineserver) || exit 1
log=$prefix.log

# Z: is the Unix root in every prefix Wine creates.
windows_path() {
  local path
  path=$(realpath -m -- "$1")
  printf 'Z:%s' "${path//\//\\}"
}

# Starts the prefix's wineserver unless one runs, and then the system processes, all with their
# output in the log. Serialised, because parallel tests arrive here at the same time; the lock's
# descriptor is closed for the Wine processes, which would otherwise hold the lock for their life.
start_prefix() {
  mkdir -p "$prefix" || return 1
  (
    flock 9 || exit 1
    "$wineserver" "-p$server_linger_seconds" </dev/null >>"$log" 2>&1 9>&-
    case $? in
      0) ;;           # started here: the system processes are not running yet
      2) exit 0 ;;    # a server runs for this prefix already
      *) echo "wine-run.sh: wineserver failed to start, see $log" >&2; exit 1 ;;
    esac
    local boot_option=
    [[ -f $prefix/system.reg ]] || boot_option=-i
    if ! "$wine" wineboot.exe $boot_option </dev/null >>"$log" 2>&1 9>&-; then
      echo "wine-run.sh: wineboot $boot_option failed, see $log" >&2
      exit 1
    fi
  ) 9>"$prefix.lock"
}

stop_prefix() {
  [[ -d $prefix ]] || return 0
  "$wineserver" -k </dev/null >>"$log" 2>&1
  "$wineserver" -w </dev/null >>"$log" 2>&1
  return 0
}

reset_file() {
  local file=$prefix/halvo-registry-reset.reg
  if [[ ! -f $file ]]; then
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n' "$product_key" >"$file"
  fi
  echo "$file"
}

# regedit /S reports nothing through its exit code, so a missing fixture is caught here.
import_registry() {
  local files=("$(windows_path "$(reset_file)")")
  if [[ -n ${HALVO_WINE_REGISTRY_IMPORT:-} ]]; then
    if [[ ! -r $HALVO_WINE_REGISTRY_IMPORT ]]; then
      echo "wine-run.sh: registry fixture $HALVO_WINE_REGISTRY_IMPORT is missing" >&2
      return 1
    fi
    files+=("$(windows_path "$HALVO_WINE_REGISTRY_IMPORT")")
  fi
  "$wine" regedit.exe /S "${files[@]}" </dev/null
}

clear_registry() {
  "$wine" regedit.exe /S "$(windows_path "$(reset_file)")" </dev/null
}

case $1 in
  --boot)
    [[ $# -eq 1 ]] || usage
    start_prefix
    exit
    ;;
  --shutdown)
    [[ $# -eq 1 ]] || usage
    stop_prefix
    exit
    ;;
esac

if [[ $1 == */* && ! -f $1 ]]; then
  echo "wine-run.sh: $1 does not exist (not built?)" >&2
  exit 1
fi
start_prefix || exit 1
if [[ -z ${HALVO_WINE_REGISTRY_RESET:-} && -z ${HALVO_WINE_REGISTRY_IMPORT:-} ]]; then
  exec "$wine" "$@"
fi
import_registry || exit 1
"$wine" "$@"
status=$?
clear_registry || status=1
exit "$status"
