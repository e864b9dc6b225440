# The example game cross-compiled for Windows with MinGW-w64 and run under Wine, against the
# package of this build and with these sources added to it: the build helpers must run tunelist
# and tunehdr built for this machine. The i686 case only configures a 32-bit game, which must
# take the package all the same. A test whose tools are missing here (MinGW-w64, Wine, ninja)
# says so and counts as skipped.
set(cross_tests)
foreach(mode IN ITEMS installed subdirectory installed-i686)
  string(MAKE_C_IDENTIFIER "${mode}" mode_id)
  add_test(NAME cross_consumer.${mode_id}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cross_consumer_test.sh
      ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${mode})
  list(APPEND cross_tests cross_consumer.${mode_id})
endforeach()
