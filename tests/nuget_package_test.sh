#!/usr/bin/env bash
# The NuGet package of this Windows build: its exact files; programs that need no DLL beyond
# Windows' own; and the package restored from a local folder feed into an SDK-style project
# with a PackageReference, whose build imports the package's MSBuild files and runs them, with
# the package's own programs under Wine. Without dotnet, MinGW-w64's objdump or Wine, the test
# says so and counts as skipped.
#
#   nuget_package_test.sh <build dir> <source dir> <version> <wine-run>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3 wine_run=$4

for program in dotnet unzip x86_64-w64-mingw32-objdump; do
  if ! command -v $program >/dev/null; then
    echo "$program is not installed: skipped"
    exit 77
  fi
done
[ -x "$wine_run" ] || { echo "Wine is not at hand ($wine_run): skipped"; exit 77; }
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export MSBUILDDISABLENODEREUSE=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

package=$build/tunetools.$version.nupkg
[ -f "$package" ] || fail "no $package"
unzip -Z1 "$package" | LC_ALL=C sort > "$work/files"
LC_ALL=C sort > "$work/expected" <<'EOF'
LICENSE
README.md
[Content_Types].xml
_rels/.rels
build/native/tunetools.props
build/native/tunetools.targets
build/native/tunetools.xml
build/tunetools.props
build/tunetools.targets
doc/tunecheck.html
doc/tunehdr.html
doc/tunelist.html
package/services/metadata/core-properties/nuget.psmdcp
tools/tunecheck.exe
tools/tunehdr.exe
tools/tunelist.exe
tunetools.nuspec
EOF
diff "$work/expected" "$work/files" || fail "the package's files differ from the list above"
echo "the package holds: $(tr '\n' ' ' < "$work/files")"
unzip -p "$package" tunetools.nuspec | grep -q "<version>$version</version>" ||
  fail "the package's version is not $version"
unzip -p "$package" LICENSE | grep -q "MIT License" || fail "the package's LICENSE is not the MIT License"

mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$package")
source "$(dirname "$0")/windows_dlls.sh"
expect_windows_dlls_only "$work/unpacked/tools"

# An SDK-style project takes the package from a folder feed. The package's programs run under
# Wine, through TuneToolsDir.
mkdir -p "$work/feed" "$work/tools" "$work/game"
cp "$package" "$work/feed/"
for program in tunelist tunehdr tunecheck; do
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine_run" \
    "$work/restored/tunetools/$version/tools/$program.exe" > "$work/tools/$program"
  chmod +x "$work/tools/$program"
done
cp -R "$source/examples/cmake-consumer/songs" "$work/game/"
cat > "$work/game/game.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net\$(BundledNETCoreAppTargetFrameworkVersion)</TargetFramework>
    <EnableDefaultItems>false</EnableDefaultItems>
    <RestoreSources>$work/feed</RestoreSources>
    <RestorePackagesPath>$work/restored</RestorePackagesPath>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="tunetools" Version="$version" />
    <TuneList Include="songs/game.def">
      <Renumber>true</Renumber>
    </TuneList>
  </ItemGroup>
</Project>
EOF
(cd "$work/game" && dotnet build -nologo -v:minimal -p:TuneToolsDir="$work/tools/") > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the SDK-style project did not build"; }
header=$(find "$work/game/obj" -path '*/tunetools/include/mus_def.h')
[ -n "$header" ] || { cat "$work/build.log"; fail "the package's targets made no mus_def.h"; }
printf '#define SOUND_BANK_VERSION 1\r\n#define\tMUS_TITLE\t1\r\n#define\tMUS_MENU\t2\r\n' > "$work/expected-start"
head -c "$(wc -c < "$work/expected-start")" "$header" | cmp - "$work/expected-start" ||
  fail "mus_def.h starts otherwise: $(head -n 2 "$header")"
grep -q "SE_DECIDE	101" "$header" || fail "mus_def.h lacks SE_DECIDE 101"
echo "an SDK-style project restored the package and its build made ${header#"$work/game/"}"
