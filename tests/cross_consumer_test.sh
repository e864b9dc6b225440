#!/usr/bin/env bash
# Cross-compiles the example game of examples/cmake-consumer for 64-bit Windows with MinGW-w64,
# with the tunetools package of a Linux build installed into a temporary prefix (found through
# tunetools_DIR, as a cross build whose toolchain finds packages only under the target's root
# must) or with the tunetools sources added with add_subdirectory, builds it with Ninja and runs
# game.exe under Wine. The song list and mus_def.h must come from tunelist and tunehdr built for
# this machine: ELF programs, run directly and not through the cross build's emulator.
#
# installed-i686 only configures the game for 32-bit Windows: find_package must take the 64-bit
# package of this machine's tools.
#
#   cross_consumer_test.sh <cmake> <tunetools build dir> <tunetools source dir>
#                          installed|subdirectory|installed-i686
set -euo pipefail
cmake=$1 mode=$4
tunetools_build=$(cd "$2" && pwd)
tunetools_source=$(cd "$3" && pwd)

if [ "$mode" = installed-i686 ]; then
  target=i686 needed=(i686-w64-mingw32-gcc-posix ninja)
else
  target=x86_64 needed=(x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump ninja wine)
fi
for program in "${needed[@]}"; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
out=$work/build
fail() {
  echo "FAIL: $*"
  exit 1
}

cp -R "$tunetools_source/examples/cmake-consumer" "$src"

# The helpers must never run their tools through the emulator of the cross build.
cat > "$work/emulator" <<EOF
#!/bin/sh
echo "the emulator ran: \$*" >&2
exit 1
EOF
chmod +x "$work/emulator"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$tunetools_source/cmake/toolchains/mingw-w64-$target.cmake"
  -DCMAKE_CROSSCOMPILING_EMULATOR="$work/emulator")

if [ "$mode" = subdirectory ]; then
  # What the environment says about compilers and flags is meant for the game's target; none of
  # it may reach the build of the host tools.
  export CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix CXXFLAGS=-mwindows
  export CMAKE_TOOLCHAIN_FILE="$tunetools_source/cmake/toolchains/mingw-w64-x86_64.cmake"
  package=(-DTUNETOOLS_SOURCE_DIR="$tunetools_source")
else
  "$cmake" --install "$tunetools_build" --prefix "$work/prefix" > "$work/install.log"
  package=(-Dtunetools_DIR="$work/prefix/lib/cmake/tunetools")
fi
"$cmake" -S "$src" -B "$out" "${cross[@]}" "${package[@]}" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configuring the example for $target Windows"; }

# The one program that the build in folder `build` runs for `tool` (tunelist, tunehdr or
# tunecheck), from the commands that Ninja would run for game.exe: run directly, or handed to the
# song list step as -DTUNELIST=... or -DTUNECHECK=...
tool_run() {
  local build=$1 tool=$2 found
  found=$("$cmake" --build "$build" -- -t commands game |
    grep -oE "(&& |-D[A-Z]+=)[^ ]*/$tool " | sed -E -e 's/^(&& |-D[A-Z]+=)//' -e 's/ $//' |
    sort -u)
  [ -n "$found" ] && [ "$(printf '%s\n' "$found" | wc -l)" -eq 1 ] ||
    fail "the build does not run exactly one $tool: '$found'" >&2
  printf '%s\n' "$found"
}

if [ "$mode" = installed-i686 ]; then
  for tool in tunelist tunehdr tunecheck; do
    [ "$(tool_run "$out" $tool)" = "$work/prefix/bin/$tool" ] ||
      fail "the 32-bit game would not run the installed $tool"
  done
  echo "$mode: find_package took the 64-bit package; the helpers run its programs"
  exit 0
fi

"$cmake" --build "$out" > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building the example for $target Windows"; }

x86_64-w64-mingw32-objdump -f "$out/game.exe" | grep -q "file format pei-x86-64" ||
  fail "game.exe is not a PE program for x86-64"

for tool in tunelist tunehdr tunecheck; do
  path=$(tool_run "$out" $tool)
  if [ "$mode" = installed ]; then
    [ "$path" = "$work/prefix/bin/$tool" ] || fail "the build ran $path, not the installed $tool"
  else
    case $path in
      "$out"/*) ;;
      *) fail "the build ran $path, not a $tool built in the game's build tree" ;;
    esac
  fi
  [ "$(head -c 4 "$path" | od -An -c | tr -d ' ')" = '177ELF' ] ||
    fail "$path is not an ELF program for this machine"
  echo "$mode: the build ran $tool as $path (ELF)"
done

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
got=$(wine "$out/game.exe" 2> "$work/wine.log" | tr -d '\r') ||
  { cat "$work/wine.log"; fail "game.exe failed under Wine"; }
expected="sound bank 1
title 1
field day 3
field night 4
cursor 100
decide 101"
[ "$got" = "$expected" ] || fail "game.exe printed:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
echo "$mode: game.exe printed the numbers of the song list"

# A build with nothing changed assembles nothing again, even though the host tools' build step
# runs every time.
"$cmake" --build "$out" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "rebuilding"; }
if grep -Eq "Assembling song list|Generating mus_def.h|Linking C executable" "$work/build.log"; then
  cat "$work/build.log"
  fail "a rebuild with no change ran the helpers' steps again"
fi
echo "$mode: a rebuild with no change ran none of the helpers' steps"

if [ "$mode" = subdirectory ]; then
  # Host tools already at hand: the helpers run those, and nothing is built for them.
  host_bin=$(dirname "$(tool_run "$out" tunelist)")
  "$cmake" -S "$src" -B "$work/prebuilt" "${cross[@]}" "${package[@]}" \
    -DTUNETOOLS_HOST_TOOLS_DIR="$host_bin" > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring with TUNETOOLS_HOST_TOOLS_DIR"; }
  "$cmake" --build "$work/prebuilt" > "$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building with TUNETOOLS_HOST_TOOLS_DIR"; }
  grep -q "Performing build step" "$work/build.log" &&
    fail "with TUNETOOLS_HOST_TOOLS_DIR the host tools were built all the same"
  [ "$(tool_run "$work/prebuilt" tunehdr)" = "$host_bin/tunehdr" ] ||
    fail "with TUNETOOLS_HOST_TOOLS_DIR the build does not run $host_bin/tunehdr"
  cmp "$work/prebuilt/song_header/mus_def.h" "$out/song_header/mus_def.h" ||
    fail "with TUNETOOLS_HOST_TOOLS_DIR mus_def.h came out different"
  echo "$mode: with TUNETOOLS_HOST_TOOLS_DIR the helpers ran the programs of $host_bin"
fi
