#!/usr/bin/env bash
# Boots the Wine device prefix, runs the device round-trip benchmark in it and shuts the prefix
# down, also when the benchmark fails. Arguments after the program go to it.
#   run-device-roundtrip.sh PREFIX_SCRIPT WINE_RUN PREFIX INSTALL_REG ADSPSIMCTL PROGRAM [ARGS...]
set -uo pipefail
(($# >= 6)) || { echo "usage: $0 PREFIX_SCRIPT WINE_RUN PREFIX INSTALL_REG ADSPSIMCTL PROGRAM" \
                      "[ARGS...]" >&2; exit 2; }
prefix_script=$1 wine_run=$2 prefix=$3 install=$4 control=$5 program=$6
shift 6

shutdown() { "$prefix_script" --wine-run "$wine_run" --prefix "$prefix" --shutdown; }
trap shutdown EXIT
"$prefix_script" --wine-run "$wine_run" --prefix "$prefix" --install "$install" \
  --control "$control" --boot || exit 1
"$wine_run" --prefix "$prefix" "$program" "$@"
