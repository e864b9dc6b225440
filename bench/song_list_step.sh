#!/usr/bin/env bash
# What the build helpers' song list step costs beyond the tools it runs. Builds the example game
# of examples/cmake-consumer with the given generator against an installed package, then N times
# edits a fragment and rebuilds the song list alone; the step's own time comes from the build
# tool's log (Ninja's .ninja_log), or else from the whole rebuild. The tools' own time is
# tunecheck and tunelist run directly with the same words, in the same folder.
#
#   song_list_step.sh <tunetools build dir> [Ninja|"Unix Makefiles"] [runs]
set -euo pipefail
build=$(cd "$1" && pwd)
generator=${2:-Ninja}
runs=${3:-20}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
cp -R "$source_dir/examples/cmake-consumer" "$work/src"
cmake -S "$work/src" -B "$work/out" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
  > /dev/null
cmake --build "$work/out" > /dev/null

# Times come from Bash's own clock (EPOCHREALTIME, microseconds), so no process of the
# measuring is timed.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

steps=() wholes=()
for ((i = 0; i < runs; i++)); do
  sleep 0.02
  touch "$work/src/songs/field.txt"
  start=${EPOCHREALTIME/[.,]/}
  cmake --build "$work/out" --target song_list > /dev/null
  wholes+=($(((${EPOCHREALTIME/[.,]/} - start) / 1000)))
  if [ "$generator" = Ninja ]; then
    # .ninja_log: start, end (ms), mtime, output, hash; the stamp's latest line is this run.
    steps+=($(awk -F'\t' '$4 ~ /song_list\.stamp$/ { d = $2 - $1 } END { print d }' \
      "$work/out/.ninja_log"))
  fi
done

cd "$work/src/songs"
tools=()
for ((i = 0; i < runs; i++)); do
  start=${EPOCHREALTIME/[.,]/}
  "$work/prefix/bin/tunecheck" --renumber --depfile "$work/t.d" --target t game.def
  "$work/prefix/bin/tunelist" game.def "$work/t.ini" renumber > /dev/null
  tools+=($((${EPOCHREALTIME/[.,]/} - start)))
done

tools_ms=$(printf '%s\n' "${tools[@]}" | median | awk '{ printf "%.1f", $1 / 1000 }')
echo "generator: $generator, $runs runs, medians"
echo "tools run directly (tunecheck + tunelist): $tools_ms ms"
[ ${#steps[@]} -gt 0 ] &&
  echo "song list step, as the build tool logs it: $(printf '%s\n' "${steps[@]}" | median) ms"
echo "rebuild of the song list target, whole: $(printf '%s\n' "${wholes[@]}" | median) ms"
