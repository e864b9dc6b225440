# Build helpers for game projects: the song list and mus_def.h as ordinary build steps.
#
#   tunetools_add_song_list(<target> DEF <file.def> OUTPUT <file.ini> [RENUMBER]
#                           [WORKING_DIRECTORY <dir>] [NO_CHECK] [WERROR])
#
#     Assembles the song list with tunelist whenever the definition list, any fragment it
#     includes or the tools changed. A relative DEF is taken from the current source folder, a
#     relative OUTPUT from the current build folder. tunelist runs in WORKING_DIRECTORY
#     (default: the definition list's folder), which is where it looks for the fragments that
#     the include lines name. RENUMBER gives every song entry of the fragments the next number.
#     <target> is built by default.
#
#     tunecheck runs first, in the same step: its errors stop the build with the places they
#     name (file, line and column, as compilers give them), and its warnings are shown. WERROR
#     makes warnings stop the build too; NO_CHECK leaves its findings unseen. Either way it
#     writes the dependency file that tells Make or Ninja which fragments the list includes, so
#     a newly included fragment is tracked from the next build on, with nothing read while
#     configuring.
#
#   tunetools_add_song_header(<target> LIST <file.ini> [OUTPUT_DIRECTORY <dir>])
#
#     Generates mus_def.h from the song list with tunehdr whenever the list or tunehdr changed,
#     and makes <target> an INTERFACE library whose include folder holds that mus_def.h (default:
#     <target> in the current build folder), so that linking a program to <target> is all it
#     takes. A relative LIST names the song list of an earlier tunetools_add_song_list in this
#     folder, or else a file of the current source folder.
#
# Both tools write to a file of their own in the build tree; tunecheck --publish puts the result
# in the published file's place only when its bytes differ, so an unchanged mus_def.h recompiles
# nothing. tunelist's own output ("include" lines) goes to CMakeFiles/<target>.tunetools/
# tunelist.log, so a good build is quiet; a failing check shows tunecheck's findings alone. A failing run stops the build and leaves the published file as it was. Nothing is
# written into the source tree. A stamp file records each run, so that Make, which cannot tell an
# unchanged output from a stale one, runs nothing when nothing changed; the price is that Make
# does not remake a published file deleted by hand (Ninja does).
#
# The tools run on the build machine, also when the game is cross-compiled. A cross-compiling
# game that takes the installed package must find the build machine's package: a toolchain that
# searches packages only under the target's root (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY) needs
# -Dtunetools_DIR=<prefix>/lib/cmake/tunetools, or else PACKAGE BOTH and CMAKE_PREFIX_PATH. The
# package takes a game of any target architecture, 32-bit too. A cross-compiling game that adds
# the tunetools sources (add_subdirectory, FetchContent) builds the tools a second time, for the
# build machine with its own compiler, and the helpers run those; TUNETOOLS_HOST_TOOLS_DIR names
# a folder of tools already built for it instead (see cmake/host_tools.cmake of the sources).
# Either way tunetools::tunelist, tunetools::tunehdr and tunetools::tunecheck are imported
# programs, which add_custom_command runs directly, never through CMAKE_CROSSCOMPILING_EMULATOR.

include_guard(GLOBAL)

# Ninja reads the song list step's dependency file as tunecheck writes it for Ninja, with no CMake
# process to rewrite it on each run (the helpers' functions keep this setting wherever they are
# called).
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 OLD)
endif()

# Generated files belong to the build tree.
function(_tunetools_refuse_source_tree caller path)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_source)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
  if(in_source AND NOT in_build)
    message(FATAL_ERROR "${caller}: ${path} is in the source tree; generated files go to the "
      "build tree (give a relative name, or one under ${CMAKE_BINARY_DIR}).")
  endif()
endfunction()

function(_tunetools_check_arguments caller)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(keyword IN LISTS ARGN)
    if(NOT arg_${keyword})
      message(FATAL_ERROR "${caller}: ${keyword} is required.")
    endif()
  endforeach()
endfunction()

# Make generators gather the dependency files of a target into a file of their own
# (compiler_depend.internal), adding each new one to what was there: a fragment no longer named,
# and gone, would then make the step run on every build. Sets `out_var` to the COMMAND that drops
# that gathered file once tunecheck has written a new dependency file, so that the next build
# gathers the new one alone; empty where it is not needed. Known for the Make generators of CMake
# 3.20 (the first to read a custom command's DEPFILE) through 3.25 and not known to be mended
# since; the test gathered_dependencies says when a CMake no longer needs it.
function(_tunetools_forget_gathered_dependencies target out_var)
  set(command "")
  if(CMAKE_GENERATOR MATCHES "Make" AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.20)
    set(gathered "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
    if(CMAKE_HOST_WIN32)
      set(command COMMAND "${CMAKE_COMMAND}" -E rm -f "${gathered}")
    else()
      set(command COMMAND rm -f "${gathered}")
    endif()
  endif()
  set(${out_var} "${command}" PARENT_SCOPE)
endfunction()

function(tunetools_add_song_list target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RENUMBER;NO_CHECK;WERROR" "DEF;OUTPUT;WORKING_DIRECTORY" "")
  _tunetools_check_arguments(tunetools_add_song_list DEF OUTPUT)

  cmake_path(ABSOLUTE_PATH arg_DEF BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
    OUTPUT_VARIABLE def)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
    OUTPUT_VARIABLE output)
  if(arg_WORKING_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_WORKING_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      NORMALIZE OUTPUT_VARIABLE folder)
  else()
    cmake_path(GET def PARENT_PATH folder)
  endif()
  _tunetools_refuse_source_tree(tunetools_add_song_list "${output}")

  set(work "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.tunetools")
  cmake_path(GET output FILENAME output_name)
  set(staged "${work}/${output_name}")
  set(stamp "${work}/${target}.stamp")
  set(depfile "${work}/${target}.d")
  cmake_path(GET output PARENT_PATH output_folder)
  file(MAKE_DIRECTORY "${work}" "${output_folder}")

  set(check_words)
  set(renumber_word)
  if(arg_RENUMBER)
    list(APPEND check_words --renumber)
    set(renumber_word renumber)  # any third word switches tunelist's renumbering on
  endif()
  if(arg_NO_CHECK)
    list(APPEND check_words --quiet)
  elseif(arg_WERROR)
    list(APPEND check_words --werror)
  endif()
  # Ninja reads the dependency file as tunecheck writes it; CMake rewrites it for the others.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(reader ninja)
  else()
    set(reader cmake)
  endif()
  # The dependency file names the stamp as the build names it, from the top of the build tree:
  # Make's consolidated dependencies take it only so; Ninja takes the prerequisites for the
  # step's first output whatever it names.
  cmake_path(RELATIVE_PATH stamp BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE stamp_target)
  _tunetools_forget_gathered_dependencies(${target} forget)

  # Three programs and nothing around them: tunecheck shows its findings and writes the dependency
  # file, and its errors stop the step before tunelist runs; tunelist's own words ("include"
  # lines) go to a log beside the new song list, which tunecheck then publishes and stamps.
  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${output}" "${staged}" "${work}/tunelist.log"
    COMMAND tunetools::tunecheck ${check_words} --depfile "${depfile}" --depfile-for=${reader}
      --target "${stamp_target}" "${def}"
    ${forget}
    COMMAND tunetools::tunelist "${def}" "${staged}" ${renumber_word} > "${work}/tunelist.log"
    COMMAND tunetools::tunecheck --publish "${staged}" "${output}" --stamp "${stamp}"
    DEPENDS "${def}" tunetools::tunelist tunetools::tunecheck
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${folder}"
    COMMENT "Assembling song list ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")

  string(MAKE_C_IDENTIFIER "${output}" output_id)
  set_property(GLOBAL PROPERTY _tunetools_song_list_${output_id} ${target})
endfunction()

# The target of tunetools_add_song_list that writes `list`, or nothing.
function(_tunetools_song_list_target list out_var)
  string(MAKE_C_IDENTIFIER "${list}" list_id)
  get_property(producer GLOBAL PROPERTY _tunetools_song_list_${list_id})
  set(${out_var} "${producer}" PARENT_SCOPE)
endfunction()

function(tunetools_add_song_header target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIST;OUTPUT_DIRECTORY" "")
  _tunetools_check_arguments(tunetools_add_song_header LIST)

  if(IS_ABSOLUTE "${arg_LIST}")
    cmake_path(NORMAL_PATH arg_LIST OUTPUT_VARIABLE list)
  else()
    cmake_path(ABSOLUTE_PATH arg_LIST BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
      OUTPUT_VARIABLE list)
    _tunetools_song_list_target("${list}" producer)
    if(NOT producer)
      cmake_path(ABSOLUTE_PATH arg_LIST BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
        OUTPUT_VARIABLE list)
    endif()
  endif()
  _tunetools_song_list_target("${list}" producer)

  if(arg_OUTPUT_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      NORMALIZE OUTPUT_VARIABLE folder)
  else()
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  endif()
  _tunetools_refuse_source_tree(tunetools_add_song_header "${folder}/mus_def.h")

  # tunehdr always writes mus_def.h in the folder it runs in: give it a folder of its own.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.tunetools")
  set(stamp "${work}/${target}.stamp")
  file(MAKE_DIRECTORY "${work}" "${folder}")

  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${folder}/mus_def.h" "${work}/mus_def.h"
    COMMAND tunetools::tunehdr "${list}"
    COMMAND tunetools::tunecheck --publish mus_def.h "${folder}/mus_def.h" --stamp "${stamp}"
    DEPENDS "${list}" tunetools::tunehdr tunetools::tunecheck
    WORKING_DIRECTORY "${work}"
    COMMENT "Generating mus_def.h from ${arg_LIST}"
    VERBATIM)
  add_custom_target(${target}_mus_def DEPENDS "${stamp}")
  if(producer)
    add_dependencies(${target}_mus_def ${producer})
  endif()

  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${folder}")
  add_dependencies(${target} ${target}_mus_def)
endfunction()
