#!/usr/bin/env bash
# Installs a build into a fresh prefix and uses it as a host developer would: builds the example
# host against the installed package with CMake (find_package(Halvo)) and with pkg-config, runs
# both against the simulated DSP, then runs the installed halvofx, and checks the parameter blocks
# that reached the effect module.
#
#   install_test.sh native BUILD C_COMPILER
#       against the installed adspsim daemon, on a private device root
#   install_test.sh mingw BUILD C_COMPILER TOOLCHAIN EMULATOR...
#       cross-builds the hosts for Windows and runs them with EMULATOR (Wine, in the prefix where
#       the simulated DSP's kernel driver runs), beside the installed DLLs; the installed
#       adspsimctl.exe restarts and reads the driver
#
# HALVO_HOST_CFLAGS: compiler flags for the hosts, those the build used (sanitisers).
set -euo pipefail
host_cflags=${HALVO_HOST_CFLAGS:-}

target=$1 build=$2 cc=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/halvo-install-test.XXXXXX")
prefix=$work/prefix
device_root=$work/device
cleanup() {
  [[ -x $prefix/bin/adspsim ]] && "$prefix/bin/adspsim" --root "$device_root" --stop >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

step() { echo "== $*"; }

step "cmake --install $build --prefix $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install"
}

expect_files() {
  local file
  for file in "$@"; do
    [[ -e $prefix/$file || -L $prefix/$file ]] || fail "not installed: $file"
  done
}
expect_files include/OrvasonicIntelHaswell.h include/halvo/parameters.h \
  lib/cmake/Halvo/HalvoConfig.cmake lib/cmake/Halvo/HalvoConfigVersion.cmake \
  lib/pkgconfig/halvo.pc share/doc/halvo/hosting.md share/doc/halvo/examples/host.c \
  share/man/man1/halvofx.1

pc() { PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config "$@" halvo; }
[[ $(pc --modversion) == 1.* ]] || fail "pkg-config --modversion: $(pc --modversion)"

if [[ $target == native ]]; then
  expect_files lib/libOrvasonicIntelHaswell.so.1.0.0 lib/libOrvasonicIntelHaswell.so.1 \
    lib/libOrvasonicIntelHaswell.so lib/libOrvasonicAPOShell64.so bin/halvofx bin/adspsim \
    share/man/man1/adspsim.1 share/bash-completion/completions/halvofx
  soname=$(objdump -p "$prefix/lib/libOrvasonicIntelHaswell.so.1.0.0" | awk '$1 == "SONAME" {print $2}')
  [[ $soname == libOrvasonicIntelHaswell.so.1 ]] || fail "SONAME is '$soname'"
  [[ $(readlink "$prefix/lib/libOrvasonicIntelHaswell.so.1") == libOrvasonicIntelHaswell.so.1.0.0 ]] ||
    fail "libOrvasonicIntelHaswell.so.1 does not link to .so.1.0.0"
else
  expect_files bin/OrvasonicIntelHaswell.dll bin/OrvasonicAPOShell64.dll bin/halvofx.exe \
    bin/adspsimctl.exe bin/adspsim.sys bin/dbgview.exe lib/libOrvasonicIntelHaswell.dll.a \
    lib/OrvasonicIntelHaswell.def
fi

step "the example host with find_package(Halvo)"
# A cross toolchain confines package searches to its sysroot: there the package is named by its
# folder.
find_package_options=(-DCMAKE_PREFIX_PATH="$prefix")
[[ $target == mingw ]] &&
  find_package_options=(-DCMAKE_TOOLCHAIN_FILE="$1" -DHalvo_DIR="$prefix/lib/cmake/Halvo")
cmake -S "$prefix/share/doc/halvo/examples" -B "$work/with-cmake" "${find_package_options[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$host_cflags" \
  >"$work/cmake.log" 2>&1 || {
  cat "$work/cmake.log"
  fail "configuring the example against the package"
}
cmake --build "$work/with-cmake" >>"$work/cmake.log" 2>&1 || {
  cat "$work/cmake.log"
  fail "building the example against the package"
}

step "the example host with pkg-config"
mkdir -p "$work/with-pkg-config"
rpath=()
[[ $target == native ]] && rpath=(-Wl,-rpath,"$prefix/lib")
# shellcheck disable=SC2046  # the flags are words
"$cc" -std=c99 -Wall -Wextra -Werror $host_cflags $(pc --cflags) \
  "$prefix/share/doc/halvo/examples/host.c" \
  -o "$work/with-pkg-config/example_host" $(pc --libs) "${rpath[@]}" ||
  fail "building the example with pkg-config"

preset=$prefix/share/doc/halvo/examples/evening.preset

# ---- against the simulated DSP, the effect module disabled ----

if [[ $target == mingw ]]; then
  shift  # the toolchain; the emulator follows
  emulator=("$@")
  # Windows looks for a program's DLLs beside it: the hosts go where the installed DLLs are.
  cp "$work/with-cmake/example_host.exe" "$prefix/bin/example_host_cmake.exe"
  cp "$work/with-pkg-config/example_host.exe" "$prefix/bin/example_host_pkg_config.exe"
  hosts=("$prefix/bin/example_host_cmake.exe" "$prefix/bin/example_host_pkg_config.exe")
  halvofx=("${emulator[@]}" "$prefix/bin/halvofx.exe")
  simulator_dump() { "${emulator[@]}" "$prefix/bin/adspsimctl.exe" dump; }
  step "the driver restarted with the installed adspsimctl.exe"
  "${emulator[@]}" "$prefix/bin/adspsimctl.exe" restart --disabled >/dev/null ||
    fail "adspsimctl restart"
else
  emulator=()
  hosts=("$work/with-cmake/example_host" "$work/with-pkg-config/example_host")
  halvofx=("$prefix/bin/halvofx")
  simulator_dump() { "$prefix/bin/adspsim" --root "$device_root" --dump; }
  printf 'Windows Registry Editor Version 5.00\n\n' >"$work/halvo.reg"
  export HALVO_REGISTRY=$work/halvo.reg HALVO_DEVICE_ROOT=$device_root
  unset HALVO_DEBUG_OUTPUT
  step "adspsim from the installed tree"
  "$prefix/bin/adspsim" --root "$device_root" --disabled >/dev/null || fail "adspsim did not start"
fi
unset HALVOFX_LIBRARY

set_parameter_count() {
  simulator_dump | tr -d ' \r\n' | grep -o '"id":5,"enabled":[a-z]*,"counts":{[^}]*' |
    sed -n 's/.*"SetParameter":\([0-9]*\).*/\1/p'
}
expect_count() {
  local count
  count=$(set_parameter_count)
  [[ $count == "$1" ]] || fail "$2: module 5 received ${count:-no} parameter blocks, not $1"
}

# Five changes of its own and the preset's line before the sections and two of [Music].
expected=0
for host in "${hosts[@]}"; do
  step "$(basename "$host") evening.preset Music"
  "${emulator[@]}" "$host" "$preset" Music || fail "$host"
  expected=$((expected + 8))
  expect_count $expected "$host"
done
# Read whole before it is searched (see package_test.sh: grep -q and pipefail).
dump=$(simulator_dump | tr -d ' \r\n')
[[ $dump == *'"id":5,"enabled":true'* ]] || fail "the example host did not enable the effect module"

step "the installed halvofx: set, then load (the shell beside the library)"
"${halvofx[@]}" set RNDR_MUTE 1 RNDR_MUTE 0 || fail "halvofx set"
expected=$((expected + 2))
"${halvofx[@]}" load "$preset" || fail "halvofx load"
expected=$((expected + 4))
expect_count $expected "halvofx"
echo "PASS"
