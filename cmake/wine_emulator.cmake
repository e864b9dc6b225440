# Windows programs cross-built on Linux run under Wine, in a prefix of the build's own, through
# CMAKE_CROSSCOMPILING_EMULATOR: the test programs, and the fuzz replays. Names are taken in code
# page 932, as on the Japanese Windows machines that many song lists come from, where the host
# has the Japanese locale (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8). Sets TUNETOOLS_HOST_ROOT to
# the drive under which Wine shows the host's files.
set(TUNETOOLS_HOST_ROOT "")
if(NOT (CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX))
  return()
endif()
set(TUNETOOLS_HOST_ROOT "Z:")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
find_program(WINE_PROGRAM wine)
find_program(WINESERVER_PROGRAM NAMES wineserver
  PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib64/wine)
if(NOT WINE_PROGRAM)
  message(FATAL_ERROR "The Windows tests run under Wine: install it (Debian: wine wine64), or "
    "configure with -DBUILD_TESTING=OFF.")
endif()
# One Wine server stays up between the programs, so that each one starts in a fraction of a
# second rather than in several.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/wine-run @ONLY CONTENT [=[#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own prefix.
export WINEPREFIX="@PROJECT_BINARY_DIR@/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\{0,1\}8'; then export LC_ALL=ja_JP.UTF-8; fi
if [ ! -d "$WINEPREFIX" ]; then "@WINE_PROGRAM@" wineboot --init >/dev/null 2>&1; fi
if [ -n "@WINESERVER_PROGRAM@" ]; then "@WINESERVER_PROGRAM@" -p30 >/dev/null 2>&1; fi
exec "@WINE_PROGRAM@" "$@"
]=])
file(CHMOD ${PROJECT_BINARY_DIR}/wine-run
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
