# Makes tunetools.<version>.nupkg with dotnet pack: the Windows programs under tools\, the MSBuild
# files where NuGet imports them (build\native\ into a .vcxproj, build\ into an SDK-style
# project), the manual pages as HTML under doc\, the license and a short readme.
#
#   cmake -DDOTNET=<dotnet> -DSOURCE=<source dir> -DSTAGE=<folder> -DOUT=<folder>
#         -DNUSPEC=<configured nuspec> "-DPROGRAMS=<exe;...>" "-DPAGES=<html;...>" -P pack_nuget.cmake
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/tools" "${STAGE}/build/native" "${STAGE}/doc")
file(COPY ${PROGRAMS} DESTINATION "${STAGE}/tools")
file(COPY "${SOURCE}/msbuild/tunetools.props" "${SOURCE}/msbuild/tunetools.targets"
  "${SOURCE}/msbuild/tunetools.xml" DESTINATION "${STAGE}/build/native")
file(COPY "${SOURCE}/msbuild/sdk/tunetools.props" "${SOURCE}/msbuild/sdk/tunetools.targets"
  DESTINATION "${STAGE}/build")
if(PAGES)
  file(COPY ${PAGES} DESTINATION "${STAGE}/doc")
endif()
file(COPY "${SOURCE}/LICENSE" "${SOURCE}/msbuild/README.md" DESTINATION "${STAGE}")
file(COPY "${NUSPEC}" DESTINATION "${STAGE}")
file(WRITE "${STAGE}/pack.proj" [=[<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <!-- The framework the SDK brings, which needs no download. -->
    <TargetFramework>net$(BundledNETCoreAppTargetFrameworkVersion)</TargetFramework>
    <IncludeBuildOutput>false</IncludeBuildOutput>
    <EnableDefaultItems>false</EnableDefaultItems>
    <NoBuild>true</NoBuild>
    <NoWarn>$(NoWarn);NU5100;NU5128</NoWarn>
    <NuspecFile>tunetools.nuspec</NuspecFile>
    <NuspecBasePath>$(MSBuildThisFileDirectory)</NuspecBasePath>
  </PropertyGroup>
</Project>
]=])
set(ENV{DOTNET_CLI_TELEMETRY_OPTOUT} 1)
set(ENV{DOTNET_NOLOGO} 1)
set(ENV{DOTNET_SKIP_FIRST_TIME_EXPERIENCE} 1)
set(ENV{MSBUILDDISABLENODEREUSE} 1)
execute_process(COMMAND "${DOTNET}" pack "${STAGE}/pack.proj" -nologo -v:q -o "${OUT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dotnet pack failed:\n${output}")
endif()
