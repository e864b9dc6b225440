#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the tools' reading hides of a file: it drops every CR byte and stops at the first Ctrl-Z,
// so a CR that ends no line (no line feed after it) joins two lines into one, and whatever stands
// after a Ctrl-Z is never read. Places are counted as the tools count them: lines by line feed,
// columns in bytes from 1 with every CR dropped.
namespace tunecheck {

struct hidden_bytes {
    // A CR without a line feed after it, and the text that it joins to its line: the bytes from
    // the CR up to the next CR or line feed, the first of them at `column`. Only CRs that join
    // some text are kept.
    struct joining_cr {
        std::size_t line = 0;
        std::size_t column = 0;
        std::string joined;  // cut after a few dozen bytes, enough to quote and to classify
    };
    std::vector<joining_cr> joining_crs;
    std::size_t line_feeds = 0;

    // The first Ctrl-Z, where text other than blanks and line ends follows it.
    bool text_after_ctrl_z = false;
    std::size_t ctrl_z_line = 0;
    std::size_t ctrl_z_column = 0;
    std::size_t lines_after_ctrl_z = 0;  // lines after it that hold more than blanks
    std::string first_after_ctrl_z;      // the first of them, cut short like `joined`

    // Most line ends are a CR alone, as classic Mac OS wrote them: the tools read the file as
    // one run of text.
    bool lines_end_in_cr() const { return joining_crs.size() > line_feeds; }
};

// Reads the file `name` byte by byte. False when it cannot be read; only regular files are
// read, so that a pipe is left whole for the tools' own reading.
bool read_hidden_bytes(const std::string& name, hidden_bytes& found);

}  // namespace tunecheck
