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
# Both tools write to a file of their own in the build tree; the result is copied over the
# published file only when its bytes differ, so an unchanged mus_def.h recompiles nothing. The
# tools' own output (tunelist's "include" lines) shows only when a step fails, so a good build is
# quiet. A failing run stops the build and leaves the published file as it was. Nothing is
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
  # The script that runs the step lies beside this file.
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tunetools_song_list_step.cmake")
  set(check CHECK)
  if(arg_NO_CHECK)
    set(check QUIET)
  elseif(arg_WERROR)
    set(check WERROR)
  endif()

  # The dependency file names the stamp as the build names it, from the top of the build tree:
  # Make's consolidated dependencies take it only so; Ninja takes the prerequisites for the
  # step's first output whatever it names.
  cmake_path(RELATIVE_PATH stamp BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE stamp_target)
  # Make generators gather the dependency files of a target into a file of their own, adding each
  # new one to what was there: a fragment no longer named, and gone, would then make the step run
  # on every build. The step drops that gathered file once it has written a new dependency file,
  # so that the next build gathers the new one alone.
  set(gathered "")
  if(CMAKE_GENERATOR MATCHES "Make")
    set(gathered "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
  endif()

  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${output}" "${staged}"
    COMMAND "${CMAKE_COMMAND}"
      "-DTUNECHECK=$<TARGET_FILE:tunetools::tunecheck>"
      "-DTUNELIST=$<TARGET_FILE:tunetools::tunelist>"
      -DCHECK=${check} -DRENUMBER=${arg_RENUMBER}
      "-DDEF=${def}" "-DSTAGED=${staged}" "-DOUTPUT=${output}" "-DSTAMP=${stamp}"
      "-DDEPFILE_TARGET=${stamp_target}" "-DGATHERED=${gathered}"
      "-DDEPFILE=${depfile}"
      -P "${step}"
    DEPENDS "${def}" tunetools::tunelist tunetools::tunecheck "${step}"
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

  # Make generators gather the dependency files of a target into a file of their own, adding each
  # new one to what was there: a fragment no longer named, and gone, would then make the step run
  # on every build. The step drops that gathered file once it has written a new dependency file,
  # so that the next build gathers the new one alone.
  set(gathered "")
  if(CMAKE_GENERATOR MATCHES "Make")
    set(gathered "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
  endif()

  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${folder}/mus_def.h" "${work}/mus_def.h"
    COMMAND tunetools::tunehdr "${list}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different mus_def.h "${folder}/mus_def.h"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${list}" tunetools::tunehdr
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
