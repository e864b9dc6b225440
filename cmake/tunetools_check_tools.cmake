# tunetools_check_tools(<tunelist> <tunehdr> <tunecheck> <version> <override>)
#
# The programs that the build helpers will run, checked when a game's build is configured rather
# than found out when the build first runs them: the three must run on the build machine, and
# tunecheck must be of <version>. Otherwise configuring stops with an error that says why and
# what to set instead (<override>).
function(tunetools_check_tools tunelist tunehdr tunecheck version override)
  foreach(program IN ITEMS tunelist tunehdr tunecheck)
    set(path "${${program}}")
    set(words)
    if(program STREQUAL "tunecheck")
      set(words --version)
    endif()
    # tunelist and tunehdr, run without a file, show their usage and end with status 1.
    execute_process(COMMAND "${path}" ${words} RESULT_VARIABLE status OUTPUT_VARIABLE said
      ERROR_VARIABLE said TIMEOUT 60)
    if(program STREQUAL "tunecheck" AND status STREQUAL "0" AND said MATCHES "^tunecheck ([^\r\n]*)")
      if(NOT CMAKE_MATCH_1 STREQUAL version)
        message(FATAL_ERROR "tunetools ${version}: ${path} is tunecheck ${CMAKE_MATCH_1}, of "
          "another version than this package. Set ${override}.")
      endif()
    elseif(NOT said MATCHES "ex: ${program}")
      string(STRIP "${status}" status)
      message(FATAL_ERROR "tunetools ${version}: ${path} does not run on this build machine "
        "(${status}): tools built for another system, or none. Set ${override}.")
    endif()
  endforeach()
endfunction()
