#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "textio/text_input.h"
#include "textio/text_output.h"

namespace tunelist {

// Whether writing the song list to `output_name` would destroy an input before it is read: the
// output is an existing regular file and is the definition list itself, or a fragment that the
// list names (by the same name, a hard link or a symbolic link). Gives the name to refuse with:
// the output's, or the definition list's when it cannot be read. The list is read once and
// rewound; a list that cannot be read twice (a pipe) is left to the check at include time, or
// read whole first where the output would be written in place.
std::optional<std::string> refuse_output(textio::text_input& definitions, const char* output_name);

// Copies the definition list to the song list, replacing each include line by the lines of the
// fragment it names, one level deep, with the marker and renumbering rules applied to fragment
// lines. Prints "include <name>" for each fragment once it is open. Gives the name of the first
// file that could not be opened or read, and the run stops there: the name as the definition
// list holds it, never copied (an include line may name more than memory holds twice), so good
// while `definitions` stays as it is.
std::optional<std::string_view> assemble_list(textio::text_input& definitions,
                                              textio::text_output& out, bool renumber);

}  // namespace tunelist
