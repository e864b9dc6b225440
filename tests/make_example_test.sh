#!/usr/bin/env bash
# Builds the example game of examples/make-consumer with GNU Make and the rules that tunetools
# installs (share/tunetools/tunetools.mk), with the package installed into a temporary prefix, and
# checks what every rebuild runs: after a fragment edit, around a mistake that tunecheck finds,
# after a new include line and an edit of the new fragment, after a fragment is dropped, and
# after no edit at all.
#
#   make_example_test.sh <cmake> <tunetools build dir> <tunetools source dir>
set -euo pipefail
cmake=$1
tunetools_build=$(cd "$2" && pwd)
tunetools_source=$(cd "$3" && pwd)

for program in make cc; do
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

"$cmake" --install "$tunetools_build" --prefix "$work/prefix" > "$work/install.log"
cp -R "$tunetools_source/examples" "$work/examples"
game=$work/examples/make-consumer
songs=$work/examples/cmake-consumer/songs

tools=()

# Runs make and sets `steps` to what ran, in order: list (tunelist), header (tunehdr), compile.
# Returns make's status.
build() {
  local status=0
  make -C "$game" TUNETOOLS="$work/prefix" "${tools[@]}" > "$work/build.log" 2>&1 || status=$?
  touch "$work/built"
  steps=""
  if grep -q "SONGS " "$work/build.log"; then steps+=" list"; fi
  if grep -q "HEADER " "$work/build.log"; then steps+=" header"; fi
  if grep -q "CC " "$work/build.log"; then steps+=" compile"; fi
  steps=${steps# }
  return $status
}

expect_build() {
  local what=$1 expected=$2
  build || { cat "$work/build.log"; fail "$what: make failed"; }
  [ "$steps" = "$expected" ] ||
    { cat "$work/build.log"; fail "$what: ran '$steps', expected '$expected'"; }
  echo "$what: ${steps:-nothing}"
}

# Nothing to do, as make itself says. (make -q, which compares time stamps only, may see work
# after a run that kept an unchanged song list or header with its old time stamp: the stamp
# beside it is newer. make itself then runs nothing, as here.)
expect_no_work() {
  expect_build "$1" ""
  grep -q "Nothing to be done" "$work/build.log" || { cat "$work/build.log"; fail "$1: make did work"; }
}

edit() {
  local file=$songs/$1
  shift
  sed -i "$@" "$file"
  while ! [ "$file" -nt "$work/built" ]; do
    sleep 0.05
    touch "$file"
  done
}

expect_game() {
  local got
  got=$("$game/build/game")
  [ "$got" = "$1" ] || fail "the game printed:"$'\n'"$got"$'\n'"expected:"$'\n'"$1"
}

expect_build "first build" "list header compile"
grep -q "^include " "$work/build.log" && { cat "$work/build.log"; fail "a good build showed tunelist's own output"; }
expect_game "sound bank 1
title 1
field day 3
field night 4
cursor 100
decide 101"
expect_no_work "no edit"

# A fragment touched, not changed: the song list keeps its bytes and its time stamp, and nothing
# made from it is made again. So does a comment edit for mus_def.h.
touch_later() {
  local file=$songs/$1
  while ! [ "$file" -nt "$work/built" ]; do
    sleep 0.05
    touch "$file"
  done
}
touch_later field.txt
expect_build "a fragment touched, no byte changed" "list"
expect_no_work "no edit after the touch"
edit effects.txt 's/^; sound effects start at 100/; sound effects, numbered from 100/'
expect_build "a comment edited" "list header"
expect_no_work "no edit after the comment"

edit field.txt 's/^; field music\r$/&\ns000=field_dawn,1,0,0\r/'
expect_build "fragment edit" "list header compile"
expect_game "sound bank 1
title 1
field day 4
field night 5
cursor 100
decide 101"
expect_no_work "no edit after the fragment edit"

# A mistake stops the build with its place, and the song list stays as it was: one that the
# list's writer made, and a byte order mark that an editor put in front of a fragment.
expect_failure() {
  local what=$1 shown=$2
  if build; then
    cat "$work/build.log"
    fail "$what did not fail the build"
  fi
  grep -qF "$shown" "$work/build.log" ||
    { cat "$work/build.log"; fail "$what: the build did not show tunecheck's finding"; }
  cmp "$game/build/tunebank.ini" "$work/list-before" || fail "$what changed the song list"
  echo "$what: make failed with tunecheck's finding; the song list kept"
}
cp "$game/build/tunebank.ini" "$work/list-before"
edit field.txt 's/^s000=field_night,1,0,0\r$/s000=field night,1,0,0\r/'
expect_failure "a planted mistake" "songs/field.txt:4:11: error: symbol 'MUS_FIELD NIGHT' holds a space"
edit field.txt 's/^s000=field night,1,0,0\r$/s000=field_night,1,0,0\r/'
expect_build "mistake mended" "list"
expect_no_work "no edit after the mended mistake"

cp "$game/build/tunebank.ini" "$work/list-before"
edit effects.txt '1s/^/\xEF\xBB\xBF/'
expect_failure "a fragment saved with a byte order mark" \
  "songs/effects.txt:1:1: error: file starts with a UTF-8 byte order mark"
edit effects.txt '1s/^\xEF\xBB\xBF//'
expect_build "byte order mark removed" "list"
expect_no_work "no edit after the byte order mark"

printf 's000=jingle,1,0,0\r\n' > "$songs/jingles.txt"
edit game.def '$a #include jingles.txt\r'
expect_build "new include line" "list header compile"
grep -q "MUS_JINGLE" "$game/build/include/mus_def.h" || fail "MUS_JINGLE is not in mus_def.h"
edit jingles.txt 's/jingle/fanfare/'
expect_build "edit of the new fragment" "list header compile"
grep -q "MUS_FANFARE" "$game/build/include/mus_def.h" || fail "MUS_FANFARE is not in mus_def.h"
expect_no_work "no edit after the edit of the new fragment"

# A fragment that the list no longer names, and that is gone, stops nothing.
edit game.def '/^#include jingles.txt\r$/d'
rm "$songs/jingles.txt"
expect_build "fragment dropped" "list header compile"
expect_no_work "no edit at the end"

# Folder names: the game under a folder whose name holds a quote, with the tools under one whose
# name holds a space, builds and is tracked as before.
mkdir -p "$work/the tools"
cp -R "$work/prefix/bin" "$work/the tools/bin"
mkdir "$work/it's"
mv "$work/examples" "$work/it's/examples"
game="$work/it's/examples/make-consumer"
songs="$work/it's/examples/cmake-consumer/songs"
make -C "$game" TUNETOOLS="$work/prefix" clean > /dev/null
tools=(TUNETOOLS_BIN="$work/the tools/bin")
expect_build "a quote in the game's folder, a space in the tools'" "list header compile"
expect_no_work "no edit there"
touch "$work/the tools/bin/tunelist"
expect_build "a newer tunelist there" "list"
expect_no_work "no edit after the newer tunelist"

# A space in the game's folder, which Make splits names at: the rules stop and say so.
mv "$work/it's" "$work/a game"
game="$work/a game/examples/make-consumer"
if build; then
  cat "$work/build.log"
  fail "a space in the game's folder did not stop the build"
fi
grep -qF "tunetools.mk: the folder Make runs in '$game' holds a space or ';', which Make reads as syntax in a name: move or rename it" "$work/build.log" ||
  { cat "$work/build.log"; fail "a space in the game's folder: no message says why"; }
echo "a space in the game's folder: make stops, saying why"

# Cleaning needs no tools: the example's Makefile reads tunetools.mk for building only.
make -C "$game" clean > "$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "make clean failed without TUNETOOLS"; }
[ -e "$game/build" ] && fail "make clean left the build folder"
echo "make clean without TUNETOOLS: the build folder removed"
