#pragma once

#include <string>
#include <string_view>
#include <vector>

// Dependency files in the grammar that Make and Ninja read (the one compilers write with -MD
// -MP), so that a build learns which files a song list was assembled from.
namespace tunecheck {

// A file name as the grammar needs it: a space and '#' behind a backslash, '$' doubled.
std::string depfile_escaped(std::string_view name);

// "TARGET: PREREQUISITE ...", and with `phony` an empty rule for each prerequisite after it, as
// compilers' -MP writes them, so that plain Make goes on when one of them is gone. (CMake's
// Makefile generators write such rules of their own, and take a file that has them for one
// that adds to the dependencies of the last run instead of replacing them.)
std::string depfile_text(std::string_view target, const std::vector<std::string>& prerequisites,
                         bool phony);

// The same files one absolute name a line, as they stand: the form MSBuild's ReadLinesFromFile
// takes in as items, which has no escapes.
std::string dependency_list_text(const std::vector<std::string>& files);

}  // namespace tunecheck
