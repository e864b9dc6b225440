#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/file_names.h"
#include "textio/text_line.h"

namespace textio {

struct line_loops;

// A text file read in large blocks, under the reading rules: every CR byte is dropped wherever it
// stands, and the first Ctrl-Z byte ends the file. A line longer than a block is gathered whole.
// Lines reach the tools only through the loops: read_lines() here, copy_lines() and
// visit_lines() of line_loops.h, each of which lends a line for one call.
class text_input {
public:
    text_input() = default;
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;
    ~text_input();

    // Opens a file by name and reads its first block. A name holding a NUL byte, a name that
    // cannot be opened, a folder and a file that cannot be read all fail. A regular file that
    // is changed while it is read (its size or its time of change at the end differ from those
    // at the open) fails at its end, as a read error.
    bool open(std::string_view name);

    // Hands each line to visit(line), in order, for as long as visit returns true: the reading
    // rules line by line, for tools that look at lines and write none of them. False when
    // reading failed partway (failed()); true when visit stopped it.
    template <class Visit>
    bool read_lines(Visit visit);

    // Starts again from the first line: false for what cannot be read twice (a pipe, a
    // terminal), after a read error, and where the system refuses.
    bool rewind();

    // Reads what is left of an input that cannot be read twice into a scratch file of the
    // tool's own, and goes on from there, so that rewind() works. False after a read error or
    // when no scratch file can be had.
    bool read_whole_first();

    void close();

    bool failed() const { return failed_; }
    // Whether the reading rules have hidden bytes of the file so far: a CR that ends no line (it
    // is dropped), or a Ctrl-Z (it and what follows it are never read). A file of clean text
    // never has this, so a closer look at its bytes is needed only when it does.
    bool hid_bytes() const { return hid_bytes_; }
    // Looks for NUL bytes in every block read from now on, in this file and the next ones;
    // holds_nul() says whether the file has had one so far. Off to start with: a tool that
    // does not ask pays nothing for it.
    void notice_nul_bytes() { notice_nul_ = true; }
    bool holds_nul() const { return holds_nul_; }
    const std::string& name() const { return name_; }
    file_id file() const;

private:
    friend struct line_loops;

    void attach(os::handle file, std::string_view name);
    void reset();

    // Moves what is left of the block (the start of a line whose end is still to come) to the
    // front and reads on after it, growing the block for a line longer than it; false at the end
    // of the file, after a read error, and when the block cannot grow (a line longer than memory
    // can hold, failed() as a read error is).
    bool refill();

    // The line from start to its LF at lf in written form: every CR dropped, CR LF put in place
    // where a dropped CR left room.
    text_line cut_line(std::size_t start, std::size_t lf);

    // After the lines with a line feed: the last line of the file, without one.
    bool last_line(text_line& line);

    os::handle file_ = os::no_handle;
    std::string name_;
    // What the system said of the file when it was opened: a regular file whose size or time of
    // change differs once its end is reached was changed while it was read (an editor saving
    // it, a checkout), and is not taken for a whole one.
    os::file_identity opened_;

    // The block: bytes [begin_, end_) of buffer_ are read and not yet handed out; line_slack
    // bytes after end_ can be read.
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    bool hid_bytes_ = false;
    bool notice_nul_ = false;
    bool holds_nul_ = false;
};

template <class Visit>
bool text_input::read_lines(Visit visit) {
    do {
        while (const void* found = std::memchr(buffer_ + begin_, '\n', end_ - begin_)) {
            const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_);
            text_line line = cut_line(begin_, lf);
            begin_ = lf + 1;
            if (!visit(line)) return true;
        }
        text_line line;
        if (last_line(line) && !visit(line)) return true;
    } while (refill());
    return !failed_;
}

}  // namespace textio
