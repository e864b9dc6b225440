#!/usr/bin/env bash
# Builds a stand-in for a game's .vcxproj (tests/msbuild/game.vcxproj) with dotnet msbuild, the
# engine Visual Studio builds with, and the MSBuild files that tunetools installs, laid out as
# NuGet unpacks a package beside a .vcxproj; the tools are this build's, named by TuneToolsDir.
# Checks what every rebuild runs, as the CMake example's test does, that a planted mistake is one
# error of MSBuild's own with its file, line, column and code, and that Clean, Rebuild and two
# configurations side by side work.
#
#   msbuild_example_test.sh <cmake> <tunetools build dir> <tunetools source dir> <version>
set -euo pipefail
cmake=$1 version=$4
tunetools_build=$(cd "$2" && pwd)
tunetools_source=$(cd "$3" && pwd)

for program in dotnet cc; do
  if ! command -v $program >/dev/null; then
    echo "$program is not installed: skipped"
    exit 77
  fi
done
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export MSBUILDDISABLENODEREUSE=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cmake" --install "$tunetools_build" --prefix "$work/prefix" > "$work/install.log"
native=$work/packages/tunetools.$version/build/native
mkdir -p "$native" "$work/tools"
cp "$work/prefix/share/tunetools/msbuild/"* "$native/"
cp "$work/prefix/bin/tunelist" "$work/prefix/bin/tunehdr" "$work/prefix/bin/tunecheck" "$work/tools/"
game=$work/game
mkdir "$game"
sed "s/@VERSION@/$version/g" "$tunetools_source/tests/msbuild/game.vcxproj" > "$game/game.vcxproj"
cp -R "$tunetools_source/examples/cmake-consumer/songs" "$tunetools_source/examples/cmake-consumer/main.c" "$game/"

# Builds a target of the project for a configuration and sets `steps` to what ran, in order: step
# (the tunetools step), list (the song list published), header (mus_def.h published), compile,
# link. Returns MSBuild's status.
configuration=Debug
tools_dir=(-p:TuneToolsDir="$work/tools/")
msbuild() {
  local status=0
  touch "$work/before"
  sleep 0.01
  (cd "$game" && dotnet msbuild game.vcxproj -nologo -v:normal -p:Configuration=$configuration \
    "${tools_dir[@]}" -fl1 -flp1:"logfile=$work/build.log;verbosity=detailed" \
    -fl2 -flp2:"logfile=$work/errors.log;errorsonly" "$@") > "$work/console.log" 2>&1 || status=$?
  local out=$game/x64/$configuration
  steps=""
  if grep -q 'Building target "_TuneToolsRun"' "$work/build.log"; then steps+=" step"; fi
  if [ "$out/obj/tunetools/game/tunebank.ini" -nt "$work/before" ]; then steps+=" list"; fi
  if [ "$out/obj/tunetools/include/mus_def.h" -nt "$work/before" ]; then steps+=" header"; fi
  if grep -q 'Building target "ClCompile"' "$work/build.log"; then steps+=" compile"; fi
  if grep -q 'Building target "Link"' "$work/build.log"; then steps+=" link"; fi
  steps=${steps# }
  return $status
}

expect_build() {
  local what=$1 expected=$2
  shift 2
  msbuild "$@" || { cat "$work/console.log"; fail "$what: the build failed"; }
  [ "$steps" = "$expected" ] ||
    { cat "$work/build.log"; fail "$what: ran '$steps', expected '$expected'"; }
  echo "$what: ${steps:-nothing}"
}

# Nothing ran, and MSBuild says why: the step's outputs are up to date.
expect_no_work() {
  expect_build "$1" ""
  local skipped
  skipped=$(grep -m1 'Skipping target "_TuneToolsRun"' "$work/build.log") ||
    fail "$1: no log line says the step was skipped"
  echo "  ${skipped#"${skipped%%[![:space:]]*}"}"
}

edit() {
  local file=$game/$1
  shift
  sed -i "$@" "$file"
}

expect_game() {
  local got
  got=$("$game/x64/$configuration/game")
  [ "$got" = "$1" ] || fail "the game printed:"$'\n'"$got"$'\n'"expected:"$'\n'"$1"
}

expect_build "first build" "step list header compile link"
# A good build is quiet at normal verbosity: nothing of the step shows.
if grep -E "TuneTools|tunecheck|tunelist|tunehdr|include " "$work/console.log"; then
  fail "a good build showed the step's output"
fi
expect_game "sound bank 1
title 1
field day 3
field night 4
cursor 100
decide 101"
expect_no_work "no edit"

edit songs/field.txt 's/^; field music\r$/&\ns000=field_dawn,1,0,0\r/'
expect_build "a song added" "step list header compile link"
# What the game prints from now on: the new song moved the field music's numbers.
after_dawn="sound bank 1
title 1
field day 4
field night 5
cursor 100
decide 101"
expect_game "$after_dawn"
expect_no_work "no edit after the song"

edit songs/effects.txt 's/^; sound effects start at 100/; sound effects, numbered from 100/'
expect_build "a comment edited" "step list"

touch "$work/tools/tunelist"
expect_build "a newer tunelist" "step"

edit game.vcxproj 's|<Renumber>true</Renumber>|<Renumber>false</Renumber>|'
expect_build "the item's metadata changed" "step list header compile link"
edit game.vcxproj 's|<Renumber>false</Renumber>|<Renumber>true</Renumber>|'
expect_build "the metadata changed back" "step list header compile link"
expect_no_work "no edit after the metadata"

printf 's000=jingle,1,0,0\r\n' > "$game/songs/jingles.txt"
edit songs/game.def '$a #include jingles.txt\r'
expect_build "a new include line and fragment" "step list header compile link"
grep -q "MUS_JINGLE" "$game/x64/Debug/obj/tunetools/include/mus_def.h" || fail "MUS_JINGLE is not in mus_def.h"
edit songs/jingles.txt 's/jingle/fanfare/'
expect_build "an edit of the new fragment" "step list header compile link"
expect_no_work "no edit after the new fragment"

edit songs/game.def '/^#include jingles.txt\r$/d'
rm "$game/songs/jingles.txt"
expect_build "a fragment dropped and deleted" "step list header compile link"
expect_no_work "no edit after the dropped fragment"

# A mistake fails the build with tunecheck's finding as an error of MSBuild's own (the log of
# error events holds it with its place and code), and nothing else: no second error from the step.
# The song list and mus_def.h stay as they were.
out=$game/x64/Debug/obj/tunetools
cp "$out/game/tunebank.ini" "$work/list-before"
cp "$out/include/mus_def.h" "$work/header-before"
edit songs/field.txt 's/^s000=field_night,1,0,0\r$/s000=field night,1,0,0\r/'
if msbuild; then
  cat "$work/build.log"
  fail "a planted mistake did not fail the build"
fi
expected_error="$game/songs/field.txt(4,11): error TC0203: symbol 'MUS_FIELD NIGHT' holds a space, and mus_def.h would define 'MUS_FIELD' as 'NIGHT 5' [$game/game.vcxproj]"
errors=$(sed 's/^ *[0-9]*>//' "$work/errors.log")
[ "$errors" = "$expected_error" ] ||
  { cat "$work/build.log"; fail "a planted mistake: the errors were"$'\n'"$errors"$'\n'"expected:"$'\n'"$expected_error"; }
cmp "$out/game/tunebank.ini" "$work/list-before" || fail "a planted mistake changed the song list"
cmp "$out/include/mus_def.h" "$work/header-before" || fail "a planted mistake changed mus_def.h"
echo "a planted mistake: the build failed with one error, $expected_error"
edit songs/field.txt 's/^s000=field night,1,0,0\r$/s000=field_night,1,0,0\r/'
expect_build "the mistake mended" "step"
expect_no_work "no edit after the mended mistake"

# Clean removes what the step wrote; Rebuild makes it all again.
msbuild -t:Clean || { cat "$work/build.log"; fail "Clean failed"; }
[ -e "$out" ] && fail "Clean left $out"
echo "Clean: $out removed"
expect_build "Rebuild" "step list header compile link" -t:Rebuild
expect_game "$after_dawn"

# Release beside Debug: files of its own, and Debug stays up to date.
configuration=Release
expect_build "Release beside Debug" "step list header compile link"
expect_game "$after_dawn"
configuration=Debug
expect_no_work "Debug after Release"
cmp "$game/x64/Debug/obj/tunetools/include/mus_def.h" "$game/x64/Release/obj/tunetools/include/mus_def.h" ||
  fail "Debug and Release have different mus_def.h"

# Imported by hand from an installed tree, the files find the tools installed beside them.
sed -i "s|\.\.\\\\packages\\\\tunetools\.$version\\\\build\\\\native\\\\|$work/prefix/share/tunetools/msbuild/|g" "$game/game.vcxproj"
grep -q "$work/prefix/share/tunetools/msbuild/tunetools.targets" "$game/game.vcxproj" ||
  fail "the project does not import the installed files"
tools_dir=()
msbuild -t:Rebuild || { cat "$work/console.log"; fail "the build with the installed files failed"; }
grep -q "Building target \"_TuneToolsRun\"" "$work/build.log" || fail "the installed files ran no step"
expect_game "$after_dawn"
echo "imported by hand from an installed tree: the tools beside it ran"
