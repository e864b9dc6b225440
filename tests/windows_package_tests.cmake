# The .zip package of this Windows build, unpacked as a Windows user would, with its tunehdr.exe
# run under Wine. The package's manual pages need mandoc to be made; without it, or without
# MinGW-w64's objdump or Wine, the test says so and counts as skipped.
if(MANDOC_PROGRAM)
  add_test(NAME zip_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/zip_package_test.sh
      ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
else()
  add_test(NAME zip_package COMMAND sh -c "echo 'mandoc is not installed: skipped'; exit 77")
endif()
set_tests_properties(zip_package PROPERTIES SKIP_RETURN_CODE 77)

# The NuGet package, which the build makes where dotnet is at hand.
if(TARGET nuget_package)
  add_test(NAME nuget_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/nuget_package_test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  add_test(NAME nuget_package COMMAND sh -c "echo 'dotnet is not installed: skipped'; exit 77")
endif()
set_tests_properties(nuget_package PROPERTIES SKIP_RETURN_CODE 77)
