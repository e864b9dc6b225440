# The programs that the build helpers run: tunetools::tunelist, tunetools::tunehdr and
# tunetools::tunecheck.
#
# The helpers run them on the build machine while the game builds. Built natively, those are
# simply the programs of this build. A game that cross-compiles and adds this source tree
# (add_subdirectory, FetchContent) builds the programs for its target, and those cannot
# run here; the helpers then run programs built for the build machine instead:
#
#   TUNETOOLS_HOST_TOOLS_DIR       a folder (relative: from the game's build folder) holding
#                                  tunelist, tunehdr and tunecheck already built for the build
#                                  machine; the
#                                  helpers run those and nothing is built for them (this works in
#                                  a native build too).
#   otherwise                      a second build of this source tree for the build machine, made
#                                  by ExternalProject under <this build folder>/host-tools with
#                                  the build machine's own compiler (CMake's default; CC, CXX,
#                                  CFLAGS, CXXFLAGS, LDFLAGS and CMAKE_TOOLCHAIN_FILE of the
#                                  environment describe the target and are ignored), then
#                                  installed into <this build folder>/host-tools/bin.
#   TUNETOOLS_HOST_CXX_COMPILER    the C++ compiler of that build, when CMake's default will not do.
#   TUNETOOLS_HOST_CMAKE_ARGS      further arguments for configuring it (a list).
#
# The programs built for the target stay defined as tunelist, tunehdr and tunecheck, but are then
# only built when asked for by name.

set(TUNETOOLS_HOST_TOOLS_DIR "" CACHE PATH
  "Folder of tunelist, tunehdr and tunecheck built for the build machine, for the build helpers")
set(TUNETOOLS_HOST_CXX_COMPILER "" CACHE FILEPATH
  "C++ compiler for the build machine's tools of a cross build")
set(TUNETOOLS_HOST_CMAKE_ARGS "" CACHE STRING
  "Further CMake arguments for the build machine's tools of a cross build")
mark_as_advanced(TUNETOOLS_HOST_CXX_COMPILER TUNETOOLS_HOST_CMAKE_ARGS)

# The programs a game's helpers run come from elsewhere only when tunetools was added to a game
# that cross-compiles, or when the game names a folder of them.
set(host_tools_from)
if(NOT PROJECT_IS_TOP_LEVEL)
  if(TUNETOOLS_HOST_TOOLS_DIR)
    set(host_tools_from folder)
  elseif(CMAKE_CROSSCOMPILING)
    set(host_tools_from build)
  endif()
endif()

if(NOT host_tools_from)
  add_executable(tunetools::tunelist ALIAS tunelist)
  add_executable(tunetools::tunehdr ALIAS tunehdr)
  add_executable(tunetools::tunecheck ALIAS tunecheck)
  return()
endif()

if(CMAKE_HOST_WIN32)
  set(host_suffix .exe)
else()
  set(host_suffix "")
endif()

if(host_tools_from STREQUAL folder)
  cmake_path(ABSOLUTE_PATH TUNETOOLS_HOST_TOOLS_DIR BASE_DIRECTORY "${CMAKE_BINARY_DIR}"
    NORMALIZE OUTPUT_VARIABLE host_bin)
  foreach(program IN ITEMS tunelist tunehdr tunecheck)
    if(NOT EXISTS "${host_bin}/${program}${host_suffix}")
      message(FATAL_ERROR "tunetools: TUNETOOLS_HOST_TOOLS_DIR is ${TUNETOOLS_HOST_TOOLS_DIR}, "
        "which holds no ${program}${host_suffix}.")
    endif()
  endforeach()
  include("${CMAKE_CURRENT_LIST_DIR}/tunetools_check_tools.cmake")
  tunetools_check_tools("${host_bin}/tunelist${host_suffix}" "${host_bin}/tunehdr${host_suffix}"
    "${host_bin}/tunecheck${host_suffix}" "${PROJECT_VERSION}"
    "TUNETOOLS_HOST_TOOLS_DIR (now ${TUNETOOLS_HOST_TOOLS_DIR}) to a folder of this version's tools built for the build machine")
  set(host_tools_target)
else()
  include(ExternalProject)
  set(host_prefix "${PROJECT_BINARY_DIR}/host-tools")
  set(host_bin "${host_prefix}/bin")

  set(host_compiler)
  if(TUNETOOLS_HOST_CXX_COMPILER)
    set(host_compiler "-DCMAKE_CXX_COMPILER=${TUNETOOLS_HOST_CXX_COMPILER}")
  endif()
  set(host_make_program)
  if(CMAKE_MAKE_PROGRAM)
    set(host_make_program "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  endif()
  # Under Make, a recursive $(MAKE) shares the game build's jobs; cmake --build would run alone.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(host_build "$(MAKE)" COMMAND "$(MAKE)" install)
  else()
    set(host_build "${CMAKE_COMMAND}" --build <BINARY_DIR> --config Release
      COMMAND "${CMAKE_COMMAND}" --install <BINARY_DIR> --config Release)
  endif()

  # The build step installs as well, so that it is the step that makes the programs as far as
  # Ninja knows (a separate install step can declare no byproducts before CMake 3.26). It runs
  # on every build of the game, so that an edit to these sources reaches the host programs; an
  # unchanged program keeps its time stamp, and no song list is assembled again for it.
  ExternalProject_Add(tunetools_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    PREFIX "${host_prefix}"
    BINARY_DIR "${host_prefix}/build"
    INSTALL_DIR "${host_prefix}"
    CONFIGURE_COMMAND "${CMAKE_COMMAND}" -E env
      --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
      --unset=CMAKE_TOOLCHAIN_FILE
      "${CMAKE_COMMAND}" -S <SOURCE_DIR> -B <BINARY_DIR> -G "${CMAKE_GENERATOR}"
      ${host_make_program}
      -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=OFF
      -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      ${host_compiler}
      ${TUNETOOLS_HOST_CMAKE_ARGS}
    BUILD_COMMAND ${host_build}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${host_bin}/tunelist${host_suffix}" "${host_bin}/tunehdr${host_suffix}"
      "${host_bin}/tunecheck${host_suffix}"
    INSTALL_COMMAND ""
    EXCLUDE_FROM_ALL ON)
  set(host_tools_target tunetools_host_tools)

  # The game has no use for the programs built for its target.
  set_target_properties(tunelist tunehdr tunecheck PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# Imported programs: add_custom_command puts their location in the command, and never a
# CROSSCOMPILING_EMULATOR before it.
foreach(program IN ITEMS tunelist tunehdr tunecheck)
  add_executable(tunetools::${program} IMPORTED GLOBAL)
  set_target_properties(tunetools::${program} PROPERTIES
    IMPORTED_LOCATION "${host_bin}/${program}${host_suffix}")
  if(host_tools_target)
    add_dependencies(tunetools::${program} ${host_tools_target})
  endif()
endforeach()
