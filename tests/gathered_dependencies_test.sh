#!/usr/bin/env bash
# CMake's Make generators gather the dependency files of a target into compiler_depend.internal,
# adding each new one to what was there, and the build helpers drop that gathered file after each
# song list step (see _tunetools_forget_gathered_dependencies). This test shows the fault that the
# helpers work around, with a step of its own that does not: once a fragment is no longer named
# and gone, the step runs again on every build. When a CMake no longer does this, the test fails,
# so that the helpers' version guard can end at the last CMake that needs it. That the helpers'
# own step stays quiet after a dropped fragment is shown by consumer_example.unix_makefiles.*.
#
#   gathered_dependencies_test.sh <cmake> <tunecheck>
set -euo pipefail
cmake=$1 tunecheck=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/songs"
printf '#include a.txt\r\n#include b.txt\r\n' > "$src/songs/game.def"
printf 's000=a,1\r\n' > "$src/songs/a.txt"
printf 's000=b,1\r\n' > "$src/songs/b.txt"
cat > "$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(gathered NONE)
set(stamp "\${CMAKE_BINARY_DIR}/list.stamp")
add_custom_command(OUTPUT "\${stamp}"
  COMMAND "$tunecheck" --quiet --depfile "\${CMAKE_BINARY_DIR}/list.d" --depfile-for=cmake
    --target list.stamp "\${CMAKE_SOURCE_DIR}/songs/game.def"
  COMMAND "\${CMAKE_COMMAND}" -E touch "\${stamp}"
  DEPFILE "\${CMAKE_BINARY_DIR}/list.d"
  WORKING_DIRECTORY "\${CMAKE_SOURCE_DIR}/songs"
  COMMENT "Running the step"
  VERBATIM)
add_custom_target(list ALL DEPENDS "\${stamp}")
CMAKE

"$cmake" -S "$src" -B "$work/build" -G "Unix Makefiles" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
ran() {
  "$cmake" --build "$work/build" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  grep -q "Running the step" "$work/log"
}
ran || { echo "FAIL: the first build did not run the step"; exit 1; }
ran && { echo "FAIL: a build with nothing changed ran the step"; exit 1; }

sleep 1  # a later time stamp, on file systems of whole seconds
printf '#include a.txt\r\n' > "$src/songs/game.def"
rm "$src/songs/b.txt"
ran || { echo "FAIL: the edited definition list did not run the step"; exit 1; }
if ! ran; then
  version=$("$cmake" --version | head -n 1)
  echo "FAIL: $version no longer keeps a dropped fragment among the gathered dependencies:"
  echo "_tunetools_forget_gathered_dependencies is not needed with it; end its version guard"
  echo "before this version"
  exit 1
fi
echo "a dropped fragment, gone, runs the step on every build when the gathered file stays: the"
echo "build helpers' removal of compiler_depend.internal is still needed"
