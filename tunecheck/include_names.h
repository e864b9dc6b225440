#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunecheck/findings.h"

// The fragment names of include lines, as the systems that build a game read them: a name that
// opens on one system and not on another, and for a name that does not open, where the fragment
// may be and what the name holds that the writer did not mean.
namespace tunecheck {

// Whether two names are the same but for the case of ASCII letters, as Windows and macOS compare
// names (and as a reader takes "#Include" for "#include").
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The names that folders hold, each folder listed once.
class disk_names {
public:
    // `name` with each of its folders and its file spelled as the disk holds them: the same
    // bytes where the folder holds such a name, else a name that differs from it in case only.
    // Nothing when some part of it is not there, or a folder cannot be read.
    std::optional<std::string> spelled_on_disk(std::string_view name);

private:
    const std::vector<std::string>& listing(const std::string& folder);

    std::map<std::string, std::vector<std::string>> listings_;
};

// Warnings for a fragment name that works on one system only: a backslash, which only Windows
// takes for a folder separator; a trailing space, tab or dot, which Windows drops; and, for a
// name that opened, a case that differs from the disk's, which only systems that ignore case
// forgive. `at_name` is the name's place in the include line.
void check_fragment_name(std::string_view name, bool opened, const place& at_name,
                         disk_names& disk, findings& found);

// Notes for a fragment that cannot be opened, each saying what the writer likely meant: quotes
// or a second space that belong to the name, a file whose name differs in case, a file beside
// the definition list `list_name` (names are taken from the folder tunelist runs in).
void explain_unopened(std::string_view include_line, std::string_view name,
                      std::string_view list_name, const place& at_name, disk_names& disk,
                      findings& found);

}  // namespace tunecheck
