# Installation and packages: the three programs, their manual pages, the CMake package that lets
# a game project find them with find_package(tunetools CONFIG), and the rules for plain Make.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TUNETOOLS_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tunetools)

install(TARGETS tunelist tunehdr tunecheck EXPORT tunetools_targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The MIT License in every package: share/doc/tunetools/LICENSE, and where Debian looks for it,
# share/doc/tunetools/copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
# Windows has no man: the pages come as HTML there (below), and README.txt says where.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(FILES cmake/README.txt DESTINATION .)
else()
  install(FILES man/tunelist.1 man/tunehdr.1 man/tunecheck.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES make/tunetools.mk DESTINATION ${CMAKE_INSTALL_DATADIR}/tunetools)
# GitHub Actions reads tunecheck's findings into annotations with it (::add-matcher::).
install(FILES share/tunecheck-problem-matcher.json DESTINATION ${CMAKE_INSTALL_DATADIR}/tunetools)
# For MSBuild and Visual Studio: the files a project imports by hand (NuGet's package has the same).
install(FILES msbuild/tunetools.props msbuild/tunetools.targets msbuild/tunetools.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tunetools/msbuild)

# Windows has no man: there the manual pages come as HTML too, share/doc/tunetools/tunelist.html,
# tunehdr.html and tunecheck.html, made with mandoc (each page links to the others).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  find_program(MANDOC_PROGRAM mandoc)
  if(MANDOC_PROGRAM)
    set(html_pages)
    foreach(page IN ITEMS tunelist tunehdr tunecheck)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${page}.html
        COMMAND "${CMAKE_COMMAND}" -DMANDOC=${MANDOC_PROGRAM}
          -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1 -DHTML=${PROJECT_BINARY_DIR}/doc/${page}.html
          -P ${PROJECT_SOURCE_DIR}/cmake/man_to_html.cmake
        DEPENDS man/${page}.1 cmake/man_to_html.cmake
        COMMENT "Writing the manual page ${page}.html"
        VERBATIM)
      list(APPEND html_pages ${PROJECT_BINARY_DIR}/doc/${page}.html)
    endforeach()
    add_custom_target(html_pages ALL DEPENDS ${html_pages})
    install(FILES ${html_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    message(WARNING "mandoc is not installed: the package holds the manual pages only as "
      "man/*.1, not as HTML.")
  endif()

  # The NuGet package, tunetools.<version>.nupkg, beside the build's other packages: made by the
  # build where the .NET SDK's dotnet is at hand.
  find_program(DOTNET_PROGRAM dotnet)
  if(DOTNET_PROGRAM)
    set(nupkg ${PROJECT_BINARY_DIR}/tunetools.${PROJECT_VERSION}.nupkg)
    configure_file(msbuild/tunetools.nuget.in ${PROJECT_BINARY_DIR}/nuget-nuspec/tunetools.nuspec @ONLY)
    set(msbuild_files msbuild/tunetools.props msbuild/tunetools.targets msbuild/tunetools.xml
      msbuild/sdk/tunetools.props msbuild/sdk/tunetools.targets msbuild/README.md LICENSE)
    add_custom_command(OUTPUT ${nupkg}
      COMMAND "${CMAKE_COMMAND}" -DDOTNET=${DOTNET_PROGRAM} -DSOURCE=${PROJECT_SOURCE_DIR}
        -DSTAGE=${PROJECT_BINARY_DIR}/nuget -DOUT=${PROJECT_BINARY_DIR}
        -DNUSPEC=${PROJECT_BINARY_DIR}/nuget-nuspec/tunetools.nuspec
        "-DPROGRAMS=$<TARGET_FILE:tunelist>;$<TARGET_FILE:tunehdr>;$<TARGET_FILE:tunecheck>"
        "-DPAGES=${html_pages}" -P ${PROJECT_SOURCE_DIR}/cmake/pack_nuget.cmake
      DEPENDS tunelist tunehdr tunecheck ${html_pages} ${msbuild_files}
        ${PROJECT_BINARY_DIR}/nuget-nuspec/tunetools.nuspec cmake/pack_nuget.cmake
      COMMENT "Packing tunetools.${PROJECT_VERSION}.nupkg"
      VERBATIM)
    add_custom_target(nuget_package ALL DEPENDS ${nupkg})
  else()
    message(STATUS "dotnet is not installed: no NuGet package is made")
  endif()
endif()

install(EXPORT tunetools_targets
  NAMESPACE tunetools::
  FILE tunetoolsTargets.cmake
  DESTINATION ${TUNETOOLS_PACKAGE_DIR})
configure_package_config_file(cmake/tunetoolsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tunetoolsConfig.cmake
  INSTALL_DESTINATION ${TUNETOOLS_PACKAGE_DIR})
# The programs' command lines and output bytes stay put within a major version. The package holds
# programs that run on the build machine, not libraries, so it suits a game built for any
# target: a 32-bit or cross-compiled game finds the 64-bit build machine's tools.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tunetoolsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${PROJECT_BINARY_DIR}/tunetoolsConfig.cmake
  ${PROJECT_BINARY_DIR}/tunetoolsConfigVersion.cmake
  cmake/tunetools_songs.cmake
  cmake/tunetools_check_tools.cmake
  DESTINATION ${TUNETOOLS_PACKAGE_DIR})

set(CPACK_PACKAGE_NAME tunetools)
set(CPACK_PACKAGE_VENDOR "tunetools developers")
set(CPACK_PACKAGE_CONTACT "tunetools developers <dev@tunetools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "tunelist assembles a sound system's song list from a definition list and the list fragments
it includes, optionally renumbering the song entries; tunehdr turns the song list into the C
header mus_def.h; tunecheck says where a list goes wrong. Includes the manual pages, a CMake
package with build helpers and rules for plain Make.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR TGZ DEB)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Statically linked programs need no shared libraries; otherwise let dpkg name them.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(NOT TUNETOOLS_STATIC AND DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
