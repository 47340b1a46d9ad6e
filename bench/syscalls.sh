#!/usr/bin/env bash
# System calls per change: the library's HalvoFX_SetParameter (a widener change, no other client)
# and the raw round trip of the same request; and per first-client HalvoFX_Initialize with the
# HalvoFX_Uninitialize that ends its session (empty registry). Counted with strace -c in the
# calling process only (the simulated driver it starts is not followed). Each is run with two loop
# lengths and the difference divided by the extra steps, so that set-up and tear-down drop out.
#
#   bench/syscalls.sh [BUILD_DIR]      default: build/native
#
# Prints "syscalls_per_change library N", "syscalls_per_change raw N" and
# "syscalls_per_initialize_and_uninitialize N", then the calls of one library change and of one
# Initialize and Uninitialize by name. Needs strace (apt-get install strace); the tests do not.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
probe=$build/bench/syscall_probe
[[ -x $probe ]] || { echo "no $probe: build the native preset first" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is missing: apt-get install strace" >&2; exit 1; }

readonly short=200 long=2200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# strace -c's table as "name calls" lines.
count() {
  local mode=$1 changes=$2 out=$work/$1.$2
  strace -c -U name,calls -o "$out" "$probe" "$mode" "$changes" >/dev/null
  awk '$1 != "syscall" && $1 !~ /^-+$/ && $1 != "total" && NF == 2 {print $1, $2}' "$out"
}

# The calls of one step by name: the difference of a short and a long loop.
per_step() {
  local mode=$1 few=$2 many=$3
  join -a1 -a2 -e0 -o 0,1.2,2.2 <(count "$mode" "$few" | sort) <(count "$mode" "$many" | sort) |
    awk -v n=$((many - few)) '{d = ($3 - $2) / n; if (d >= 0.005) printf "%s %.2f\n", $1, d}'
}
total() { awk -v label="$1" '{t += $2} END {printf "%s %.2f\n", label, t}' "$2"; }

for mode in library raw; do
  per_step "$mode" $short $long >"$work/$mode.per"
  total "syscalls_per_change $mode" "$work/$mode.per"
done
per_step initialize 20 220 >"$work/initialize.per"
total syscalls_per_initialize_and_uninitialize "$work/initialize.per"
echo "library change, by call:"
sed 's/^/  /' "$work/library.per"
echo "first-client Initialize and Uninitialize, by call:"
sed 's/^/  /' "$work/initialize.per"
