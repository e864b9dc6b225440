#!/usr/bin/env bash
# Every test, on a fresh Debian machine: installs what it lacks (with sudo where not run as
# root), then runs the whole suite, plain and under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the install, package, manual page and build-helper tests
# (MSBuild's among them where the machine has the .NET SDK's dotnet), then the Windows build
# cross-compiled with MinGW-w64 and tested under Wine, with its NuGet package, then the builds
# for 64-bit ARM and for big-endian s390x, cross-compiled and tested under qemu-user (the unit and
# end-to-end tables), and fuzzes each target for 60 seconds. CI runs exactly this.
#
#   bash tests/all.sh
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v ninja >/dev/null || need+=(ninja-build)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-deb >/dev/null || need+=(dpkg)
command -v unzip >/dev/null || need+=(unzip)
# Fault injection and limits for the failed-run tests.
command -v strace >/dev/null || need+=(strace)
command -v prlimit >/dev/null || need+=(util-linux)
# The Windows lane: the cross compilers (64-bit, and 32-bit for a game that finds the host
# tools), GoogleTest's sources to build for Windows, Wine, and the Japanese locale under which
# Wine takes names in code page 932.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v wine >/dev/null || need+=(wine wine64)
command -v localedef >/dev/null || need+=(locales)
# The lanes of machines without SSE2: ARM, and s390x, which is big-endian too.
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v s390x-linux-gnu-g++ >/dev/null || need+=(g++-s390x-linux-gnu)
command -v qemu-aarch64 >/dev/null && command -v qemu-s390x >/dev/null || need+=(qemu-user)
# tunecheck's SARIF log is validated against the official schema, which an npm package ships.
/usr/bin/python3 -c 'import jsonschema' 2>/dev/null || need+=(python3-jsonschema)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
locale -a | grep -qix 'ja_JP.utf-\{0,1\}8' || $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
bash tests/fetch_sarif_schema.sh build-cache/sarif-2.1.0.json

stage() {
  local started=$SECONDS
  "$@"
  echo "ci stage '$*': $((SECONDS - started)) s"
}
stage cmake --workflow --preset default
stage cmake --workflow --preset asan
stage cmake --workflow --preset windows
stage cmake --workflow --preset aarch64
stage cmake --workflow --preset s390x

fuzz_need=()
command -v clang++ >/dev/null || fuzz_need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  fuzz_need+=(libclang-rt-14-dev)
if [ ${#fuzz_need[@]} -gt 0 ]; then
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${fuzz_need[@]}" ||
    echo "could not install ${fuzz_need[*]}"
fi
if command -v clang++ >/dev/null; then
  stage bash fuzz/run.sh 60
else
  echo "clang is not available: fuzzing skipped"
fi
