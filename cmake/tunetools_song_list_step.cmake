# One song list step of tunetools_add_song_list, run with cmake -P in the folder where tunelist
# looks for the fragments:
#
#   -DTUNECHECK=<program> -DTUNELIST=<program> -DCHECK=CHECK|WERROR|QUIET -DRENUMBER=<bool>
#   -DDEF=<file.def> -DSTAGED=<file> -DOUTPUT=<file.ini> -DSTAMP=<file> -DDEPFILE=<file>
#   -DDEPFILE_TARGET=<the stamp as the dependency file names it>
#   -DGATHERED=<the Make generators' gathered dependencies of the target, or empty>
#
# tunecheck writes the dependency file and shows its findings (QUIET: shows none and stops
# nothing); tunelist writes the song list to STAGED, which is copied over OUTPUT when its bytes
# differ; then the stamp is touched. tunelist's "include" lines show only when it fails.

set(check_words)
if(RENUMBER)
  list(APPEND check_words --renumber)
endif()
if(CHECK STREQUAL "WERROR")
  list(APPEND check_words --werror)
endif()
execute_process(
  COMMAND "${TUNECHECK}" ${check_words} --depfile "${DEPFILE}" --depfile-for=cmake
    --target "${DEPFILE_TARGET}" "${DEF}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE findings)
if(NOT CHECK STREQUAL "QUIET")
  string(STRIP "${findings}" findings)
  if(findings)
    message(NOTICE "${findings}")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tunecheck found errors in ${DEF}; the song list is left as it was.")
  endif()
elseif(NOT EXISTS "${DEPFILE}" OR findings MATCHES "\\[TC000[0-9]\\]")
  # No dependency file, or one that could not be written anew (a name that CMake cannot read
  # back): the build would go on with the fragments of an earlier run.
  message(FATAL_ERROR "tunecheck could not write the dependency file of ${DEF}:\n${findings}")
endif()
if(GATHERED)
  file(REMOVE "${GATHERED}")
endif()

set(option)
if(RENUMBER)
  set(option renumber)  # any third word switches renumbering on
endif()
execute_process(
  COMMAND "${TUNELIST}" "${DEF}" "${STAGED}" ${option}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  string(STRIP "${said}" said)
  message(FATAL_ERROR "tunelist failed (${status}); the song list is left as it was:\n${said}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${STAGED}" "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot publish the song list ${OUTPUT}")
endif()
file(TOUCH "${STAMP}")
