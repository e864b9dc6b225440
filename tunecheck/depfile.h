#pragma once

#include <string>
#include <string_view>
#include <vector>

// Dependency files in the grammar that Make and Ninja read (the one compilers write with -MD
// -MP), so that a build learns which files a song list was assembled from.
namespace tunecheck {

// Who reads the dependency file: GNU Make (tunetools.mk, a Makefile of the game's own), or CMake
// (the build helpers' DEPFILE under Make generators and Visual Studio), which rewrites it for the
// build and reads some escapes otherwise than Make does, or Ninja, which reads the build helpers'
// dependency file as it stands.
enum class depfile_reader { make, cmake, ninja };

// A file name as the reader needs it written. Where the reader cannot take the name at all (no
// escape makes it see the same file), `unwritable` is the character at fault and `why` says
// what the reader would make of it.
struct depfile_name {
    std::string text;
    char unwritable = 0;
    const char* why = nullptr;
};

// For Make: a space, a tab, '#', ':', '|', '*', '?' and '[' behind a backslash, '$' doubled; '='
// and ';' and a backslash that ends a name or stands before one of those cannot be written. For
// CMake: a space behind a backslash; '#', '$', a tab and a backslash that is no folder separator
// cannot be written. For Ninja: a space and '#' behind a backslash, '$' doubled; letters, digits,
// bytes above 0x7F and "+,/_:.~(){}%=@[]!-" as they stand, and backslashes before one of them
// (but ':'); nothing else can be written, nor a ':' that ends the name.
depfile_name depfile_escaped(std::string_view name, depfile_reader reader);

// "TARGET: PREREQUISITE ...", and with `phony` an empty rule for each prerequisite after it, as
// compilers' -MP writes them, so that plain Make goes on when one of them is gone. (CMake's
// Makefile generators write such rules of their own, and take a file that has them for one
// that adds to the dependencies of the last run instead of replacing them.) Every name must be
// writable.
std::string depfile_text(std::string_view target, const std::vector<std::string>& prerequisites,
                         bool phony, depfile_reader reader);

// The same files one absolute name a line, as they stand: the form MSBuild's ReadLinesFromFile
// takes in as items, which has no escapes.
std::string dependency_list_text(const std::vector<std::string>& files);

}  // namespace tunecheck
