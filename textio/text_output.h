#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/os_file.h"
#include "textio/text_input.h"
#include "textio/text_line.h"

namespace textio {

// A text file written in large blocks under the tools' writing rules: every line feed goes out as
// CR LF, every other byte unchanged. The output remembers its first failed write; after it,
// nothing more is written, and close() reports the failure.
//
// An output is published whole or not at all. Where it is a regular file, or does not exist yet,
// the text goes to a new file beside it, which takes its place only when close() finds that
// every write went through; a run that fails or is interrupted leaves the old output as it was
// (or none, where there was none), and no other file behind. For a symbolic link, the file it
// leads to is replaced and the link stays. The output is written in place instead when a rename
// would change what its users see: a device, a pipe or a terminal, a file with more than one
// name (every name must see the new list), a link that leads nowhere, and a file in a folder
// where no new file can be made.
class text_output {
public:
    static constexpr std::size_t largest_reserve = block_size / 2;

    text_output() = default;
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    ~text_output();

    // Whether open(name) would write the file in place: the exceptions above, decided without
    // touching anything.
    static bool writes_in_place(const char* name);

    // Opens the output: a new file beside it, or the file itself where it is written in place.
    // A folder, and a file that this process may not write (read-only), fail, as they would
    // for an open in place.
    bool open(std::string_view name);

    // Writes to an already open handle, which the output then owns.
    void attach(os::handle file, std::string_view name);

    // Text under the writing rules: each LF becomes CR LF.
    void write_text(std::string_view text);

    // Bytes already in written form.
    void write_bytes(std::string_view bytes);

    // The line from content position `from` on, with its line end. Lines that follow each other in
    // the input's buffer are gathered and written as one run, so the bytes must stay where they
    // are until release_lines().
    void write_line(const text_line& line, std::size_t from = 0) {
        const char* data = line.data + from;
        std::size_t size = line.content_size - from + (line.crlf_follows ? 2 : 0);
        if (run_size_ != 0 && data == run_ + run_size_) {
            run_size_ += size;
        } else {
            start_run(data, size);
        }
        if (line.newline && !line.crlf_follows) write_bytes("\r\n");
    }

    // Room for `size` bytes in written form at the end of the buffer, to be filled and then
    // committed. Pieces up to largest_reserve always get it; a larger one gets null (write it
    // with write_bytes()).
    // The line_slack bytes after the room may be written over too.
    char* reserve(std::size_t size) {
        if (size > room_) return make_room(size);
        return buffer_ + used_;
    }
    void commit(std::size_t size) {
        used_ += size;
        room_ -= size;
    }

    // Copies or writes out the gathered lines; called before the input reads its next block.
    void release_lines();

    // Writes out everything buffered.
    void flush();

    // Flushes and closes, and puts a new file in the output's place; true when every write, the
    // close and that step went through. Otherwise the old output stays.
    bool close();

    // For a run that failed: removes the new file, so that the old output stays. Written in
    // place, the output keeps what was written so far.
    void abandon();

    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }

    // The file that no input may be: the output as it was before the run where it is replaced,
    // the file being written where it is written in place.
    const os::file_identity& target() const { return target_; }

private:
    void start_run(const char* data, std::size_t size);
    char* make_room(std::size_t size);
    void count_room() { room_ = run_size_ != 0 ? 0 : block_size - used_; }
    void append(const char* data, std::size_t size);
    void write_out(const char* data, std::size_t size);

    os::handle file_ = os::no_handle;
    std::string name_;
    os::file_identity target_;
    std::string replaced_;    // the file the new one replaces; empty when written in place
    std::string unfinished_;  // the new file, until it takes that place
    char* buffer_ = nullptr;
    std::size_t used_ = 0;
    const char* run_ = nullptr;  // lines still in the input's buffer, written later as one piece
    std::size_t run_size_ = 0;
    std::size_t room_ = 0;  // what reserve() may hand out at once: nothing while a run waits
    bool failed_ = false;
};

}  // namespace textio
