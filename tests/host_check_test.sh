#!/usr/bin/env bash
# The CMake package checks its programs when a game's build loads it: they must run on the build
# machine and be of the package's version, or configuring stops with an error that names what to
# set. Tried with tools of another version, with programs of another system, and with such
# tools named by TUNETOOLS_HOST_TOOLS_DIR in a game that adds these sources.
#
#   host_check_test.sh <cmake> <tunetools build dir> <tunetools source dir> <version>
set -euo pipefail
cmake=$1 version=$4
tunetools_build=$(cd "$2" && pwd)
tunetools_source=$(cd "$3" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cmake" --install "$tunetools_build" --prefix "$work/good" > /dev/null
cp -R "$work/good" "$work/other-version"
printf '#!/bin/sh\necho "tunecheck 9.9.9"\n' > "$work/other-version/bin/tunecheck"
cp -R "$work/good" "$work/other-system"
for program in tunelist tunehdr tunecheck; do
  printf 'MZ\x90\x00 a program of another system' > "$work/other-system/bin/$program"
done

mkdir "$work/game"
cat > "$work/game/CMakeLists.txt" <<'EOT'
cmake_minimum_required(VERSION 3.25)
project(game NONE)
find_package(tunetools CONFIG REQUIRED)
message(STATUS "tunetools ${tunetools_VERSION} found")
EOT

# Configures the small game against the package under $1; sets `said` and returns cmake's status.
configure() {
  local status=0
  rm -rf "$work/game/build"
  said=$("$cmake" -S "$work/game" -B "$work/game/build" -Dtunetools_DIR="$work/$1/lib/cmake/tunetools" 2>&1) ||
    status=$?
  return $status
}

configure good || { echo "$said"; fail "the package's own programs were refused"; }
echo "the package's own programs: taken"

expect_refused() {
  local what=$1 shown=$2
  shift 2
  if "$@"; then
    echo "$said"
    fail "$what was taken"
  fi
  said=$(printf '%s\n' "$said" | tr -s ' \n' ' ')
  [[ "$said" == *"$shown"* ]] || fail "$what: the error does not say '$shown':"$'\n'"$said"
  echo "$what: refused, saying '$shown'"
}
expect_refused "tools of another version" "is tunecheck 9.9.9, of another version than this package. Set tunetools_DIR" \
  configure other-version
expect_refused "programs of another system" "does not run on this build machine" configure other-system

# A game that adds these sources and names tools of its own for the build machine.
subdirectory() {
  local status=0
  rm -rf "$work/sub"
  said=$("$cmake" -S "$tunetools_source/examples/cmake-consumer" -B "$work/sub" \
    -DTUNETOOLS_SOURCE_DIR="$tunetools_source" -DTUNETOOLS_HOST_TOOLS_DIR="$work/$1/bin" 2>&1) ||
    status=$?
  return $status
}
subdirectory good || { echo "$said"; fail "TUNETOOLS_HOST_TOOLS_DIR with good tools was refused"; }
expect_refused "TUNETOOLS_HOST_TOOLS_DIR with tools of another version" \
  "of another version than this package. Set TUNETOOLS_HOST_TOOLS_DIR" subdirectory other-version
