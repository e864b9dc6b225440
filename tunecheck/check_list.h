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

// A line of the song list as the walk of the definition list gives it, in the song list's order:
// what tunelist writes (`content`, then CR LF where `newline`), and where it was written. The
// bytes of `content` from `head` on stand in the written line `shift` bytes further on (a rule
// wrote the `head` bytes before them: a song number, a marker without its star).
struct song_list_line {
    std::string_view content;
    bool newline = false;
    place where;
    std::size_t head = 0;
    std::ptrdiff_t shift = 0;
    bool marker = false;           // it was a marker where it was written
    std::string_view as_written;   // and its text there
    bool cr_follows = false;       // a CR and a line's slack follow the bytes of `content`
};

// What takes the song list line by line from the walk: tunecheck's checks of it.
class song_list_reader {
public:
    virtual ~song_list_reader() = default;
    virtual void line(const song_list_line& line) = 0;
    virtual void end() = 0;
};

// Follows the definition list `list_name` through every fragment it includes as tunelist
// assembles the song list, checking each file's own lines, and hands the song list's lines to
// `song_list` in order. Gives the names of the fragments that tunelist would open, in the order
// of the include lines, each once; false in `opened` when the definition list itself could not
// be read.
std::vector<std::string> walk_definition_list(const std::string& list_name, const list_check& how,
                                              findings& found, bool& opened,
                                              song_list_reader& song_list);

// The walk, with the song list checked as tunehdr reads it: first a quick look, which keeps no
// more of the song entries than fingerprints of their symbols and numbers; then, where that
// finds anything, check_definition_list_fully(), for the findings themselves.
std::vector<std::string> check_definition_list(const std::string& list_name, const list_check& how,
                                               findings& found, bool& opened);

// The quick look: true when it finds nothing in the definition list and its fragments, with the
// fragments as walk_definition_list() gives them. False when it finds anything, or takes a
// symbol or number to come again (which a fingerprint met twice by chance also looks like), and
// for a definition list that is no regular file, which is not read twice.
bool looks_clean(const std::string& list_name, const list_check& how,
                 std::vector<std::string>& fragments);

// The walk with every check and the song table, which says where each symbol and number met
// again was first met.
std::vector<std::string> check_definition_list_fully(const std::string& list_name,
                                                     const list_check& how, findings& found,
                                                     bool& opened);

// Checks a song list on its own, as tunehdr reads it. False when it could not be read.
bool check_song_list(const std::string& list_name, findings& found);

}  // namespace tunecheck
