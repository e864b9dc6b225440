#!/usr/bin/env bash
# Builds the .zip package of a Windows build and checks what a Windows user unpacks: the two
# programs, needing no DLL that Windows does not bring; the manual pages as HTML (and as man
# sources); and the CMake package, whose find_package names the unpacked .exe files. The unpacked
# tunehdr.exe runs under Wine.
#
#   zip_package_test.sh <cpack> <windows build dir> <version>
set -euo pipefail
cpack=$1 version=$3
build=$(cd "$2" && pwd)
cmake=$(dirname "$cpack")/cmake  # cpack and cmake come together

for program in x86_64-w64-mingw32-objdump wine; do
  if ! command -v $program >/dev/null; then
    echo "$program is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/packages" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
zip=$(ls "$work/packages"/tunetools-"$version"-*.zip) || fail "cpack made no .zip of version $version"
mkdir "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip") || fail "$(basename "$zip") does not unpack"
root=$work/unpacked/$(basename "$zip" .zip)
[ -d "$root" ] || fail "$(basename "$zip") has no folder $(basename "$root")"

got=$(cd "$work/unpacked" && find . -type f | sed "s|^\./$(basename "$root")/||" | LC_ALL=C sort)
expected="README.txt
bin/tunecheck.exe
bin/tunehdr.exe
bin/tunelist.exe
lib/cmake/tunetools/tunetoolsConfig.cmake
lib/cmake/tunetools/tunetoolsConfigVersion.cmake
lib/cmake/tunetools/tunetoolsTargets-release.cmake
lib/cmake/tunetools/tunetoolsTargets.cmake
lib/cmake/tunetools/tunetools_check_tools.cmake
lib/cmake/tunetools/tunetools_songs.cmake
share/doc/tunetools/LICENSE
share/doc/tunetools/tunecheck.html
share/doc/tunetools/tunehdr.html
share/doc/tunetools/tunelist.html
share/tunetools/msbuild/tunetools.props
share/tunetools/msbuild/tunetools.targets
share/tunetools/msbuild/tunetools.xml
share/tunetools/tunecheck-problem-matcher.json
share/tunetools/tunetools.mk"
[ "$got" = "$expected" ] || fail "$(basename "$zip") holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
echo "$(basename "$zip"): the files expected"

source "$(dirname "$0")/windows_dlls.sh"
expect_windows_dlls_only "$root/bin"

for page in tunelist tunehdr tunecheck; do
  grep -q "<title>${page^^}(1)</title>" "$root/share/doc/tunetools/$page.html" ||
    fail "$page.html is not the manual page of $page"
done
grep -q "MIT License" "$root/share/doc/tunetools/LICENSE" || fail "LICENSE is not the MIT License"
grep -q 'share\\doc\\tunetools\\: tunelist.html' "$root/README.txt" ||
  fail "README.txt does not say where the manual pages are"
grep -q 'href="tunehdr.html"' "$root/share/doc/tunetools/tunelist.html" ||
  fail "tunelist.html does not link to tunehdr.html"
echo "the manual pages as HTML, linked to each other"

# The CMake package names the unpacked programs, and checks them when it is loaded: Windows
# programs offered to a build on this machine cannot run here, and configuring stops, saying so
# and what to set. (Where the system runs Windows programs itself, they are taken.)
cat > "$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(find_tunetools NONE)
find_package(tunetools 1.0 CONFIG REQUIRED)
get_target_property(tunelist tunetools::tunelist LOCATION)
get_target_property(tunehdr tunetools::tunehdr LOCATION)
get_target_property(tunecheck tunetools::tunecheck LOCATION)
message(STATUS "found ${tunetools_VERSION}: ${tunelist} ${tunehdr} ${tunecheck}")
EOF
if "$cmake" -S "$work" -B "$work/find" -Dtunetools_DIR="$root/lib/cmake/tunetools" > "$work/find.log" 2>&1; then
  grep -q "found $version: $root/bin/tunelist.exe $root/bin/tunehdr.exe $root/bin/tunecheck.exe" "$work/find.log" ||
    { cat "$work/find.log"; fail "find_package found the wrong programs"; }
  echo "find_package: version $version, the unpacked .exe files, which this system runs"
else
  said=$(tr -s ' \n' ' ' < "$work/find.log")
  [[ "$said" == *"$root/bin/tunelist.exe does not run on this build machine"*"Set tunetools_DIR"* ]] ||
    { cat "$work/find.log"; fail "find_package refused the Windows programs without saying why"; }
  echo "find_package: the Windows programs are refused here, saying they do not run and what to set"
fi

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$work/run"
printf 's001=title,1\n' > "$work/run/list.ini"
(cd "$work/run" && wine "$root/bin/tunehdr.exe" list.ini > "$work/wine.log" 2>&1) ||
  { cat "$work/wine.log"; fail "the unpacked tunehdr.exe failed under Wine"; }
printf '#define\tMUS_TITLE\t1\r\n' > "$work/expected.h"
cmp "$work/run/mus_def.h" "$work/expected.h" ||
  fail "the unpacked tunehdr.exe wrote a wrong mus_def.h"
echo "the unpacked tunehdr.exe wrote mus_def.h under Wine"
