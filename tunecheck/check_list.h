#pragma once

#include <string>
#include <vector>

#include "tunecheck/findings.h"

// Checks of a definition list and its fragments, read exactly as tunelist reads them, and of the
// song list they give, read exactly as tunehdr reads it. Each finding names the file and line
// where the line was written: the fragment's line, or the definition list's.
namespace tunecheck {

struct list_check {
    bool renumber = false;  // as tunelist's third word
    // Name the fragments by their absolute names (the current folder's name and theirs), for a
    // build that reads the findings from another folder.
    bool absolute_names = false;
};

// Checks the definition list `list_name` and every fragment it includes. Gives the names of the
// fragments that tunelist would open, in the order of the include lines, each once; false in
// `opened` when the definition list itself could not be read.
std::vector<std::string> check_definition_list(const std::string& list_name, const list_check& how,
                                               findings& found, bool& opened);

// Checks a song list on its own, as tunehdr reads it. False when it could not be read.
bool check_song_list(const std::string& list_name, findings& found);

}  // namespace tunecheck
