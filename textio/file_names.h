#pragma once

#include <string>
#include <string_view>

#include "textio/os_file.h"

// Which file a name leads to, as the tools open it.
namespace textio {

using file_id = os::file_identity;

// Longer names lead to no file on any system the tools run on (Windows' longest is 32 767
// characters); they are refused as they stand, never copied.
constexpr std::size_t longest_name = 32 * 1024;

// Whether `name` could name a file at all: not too long, no NUL byte.
inline bool could_name_a_file(std::string_view name) {
    return name.size() <= longest_name && name.find('\0') == std::string_view::npos;
}

// What the system says of the file `name` leads to; exists == false for a name that leads
// nowhere, or could name no file.
file_id identify(std::string_view name);

// Two regular files that are one: the same name, a hard link, a symbolic link, or any other
// spelling the system takes for the same file. A device or a pipe is never the same file as
// anything, so /dev/null may be both a fragment and the output.
inline bool same_file(const file_id& a, const file_id& b) { return os::same_file(a, b); }

// The name from the root that the system gives `name` when a tool opens it: the current folder
// joined to a relative name, and on Windows the system's own rules applied (a trailing space or
// dot dropped). Empty when the current folder cannot be told.
std::string absolute_name(std::string_view name);
inline bool is_absolute_name(std::string_view name) { return os::is_absolute_name(name); }

}  // namespace textio
