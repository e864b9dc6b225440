#pragma once

#include <string>
#include <string_view>
#include <vector>

// Dependency files in the grammar that Make and Ninja read (the one compilers write with -MD
// -MP), so that a build learns which files a song list was assembled from.
namespace tunecheck {

// A file name as the grammar needs it: a space and '#' behind a backslash, '$' doubled.
std::string depfile_escaped(std::string_view name);

// "TARGET: PREREQUISITE ..." and then an empty rule for each prerequisite, so that Make goes on
// when one of them is gone, as compilers' -MP does.
std::string depfile_text(std::string_view target, const std::vector<std::string>& prerequisites);

}  // namespace tunecheck
