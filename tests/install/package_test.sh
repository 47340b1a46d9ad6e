#!/usr/bin/env bash
# Makes the build's package with CPack into a temporary folder and checks what it holds:
#
#   package_test.sh deb BUILD    the .deb: its declared dependencies, the versioned library with
#                                its links, the shell beside it, tools, headers, package files
#   package_test.sh zip BUILD    the Windows .zip: DLLs and programs in bin, the import library and
#                                the .def file in lib, headers, package files
set -euo pipefail

kind=$1 build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/halvo-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

generator=DEB
[[ $kind == zip ]] && generator=ZIP
cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack -G $generator"
}
package=$(find "$work" -maxdepth 1 -name "halvo*.$kind" | head -n 1)
[[ -n $package ]] || fail "no .$kind in $work"
echo "== $(basename "$package")"

if [[ $kind == deb ]]; then
  listing=$(dpkg-deb --contents "$package" | awk '{print $6}' | sed 's|^\./||')
  depends=$(dpkg-deb --field "$package" Depends)
  echo "Depends: $depends"
  [[ $depends == *libc6* ]] || fail "the dependencies name no libc6: '$depends'"
  expected=(usr/lib/libOrvasonicIntelHaswell.so.1.0.0 usr/lib/libOrvasonicIntelHaswell.so.1
            usr/lib/libOrvasonicAPOShell64.so usr/bin/halvofx usr/bin/adspsim
            usr/include/OrvasonicIntelHaswell.h usr/include/halvo/parameters.h
            usr/lib/cmake/Halvo/HalvoConfig.cmake usr/lib/pkgconfig/halvo.pc
            usr/share/man/man1/halvofx.1 usr/share/bash-completion/completions/halvofx)
  # The listing is read whole before it is searched: "grep -q" stops reading at the first match,
  # and under pipefail the writer's broken pipe would fail the check.
  control=$(dpkg-deb --ctrl-tarfile "$package" | tar -t)
  grep -qx './shlibs' <<<"$control" || fail "no shlibs control file: $control"
else
  listing=$(unzip -Z1 "$package" | sed 's|^[^/]*/||')
  expected=(bin/OrvasonicIntelHaswell.dll bin/OrvasonicAPOShell64.dll bin/halvofx.exe
            bin/adspsimctl.exe bin/adspsim.sys bin/dbgview.exe lib/libOrvasonicIntelHaswell.dll.a
            lib/OrvasonicIntelHaswell.def include/OrvasonicIntelHaswell.h
            include/halvo/parameters.h lib/cmake/Halvo/HalvoConfig.cmake lib/pkgconfig/halvo.pc)
  # Only the control library is linked against: the modules loaded by name bring no import
  # library.
  grep -qx 'lib/libOrvasonicAPOShell64.dll.a' <<<"$listing" && fail "the shell's import library"
fi
for file in "${expected[@]}"; do
  grep -qx -- "$file" <<<"$listing" || fail "not in the package: $file"
done
echo "PASS"
