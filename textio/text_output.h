#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/file_names.h"
#include "textio/published_file.h"
#include "textio/text_line.h"

namespace textio {

struct line_loops;
class line_writer;

// A text file written in large blocks, under the writing rule: each line feed goes out as CR LF.
// The output remembers its first failed write (the buffer it could not have counts as one);
// after it, nothing more is written, and close() reports the failure. A file named to open() is
// published whole or not at all (published_file.h).
class text_output {
public:
    static constexpr std::size_t largest_reserve = block_size / 2;

    text_output() = default;
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    ~text_output();

    // Whether open(name) would write the file in place (published_file.h).
    static bool writes_in_place(const char* name) { return published_file::writes_in_place(name); }

    // Opens the output: a new file beside it, or the file itself where it is written in place.
    // False when there is no file to write.
    bool open(std::string_view name);

    // Standard output, under the same writing rules.
    void open_standard_output();

    // Text under the writing rules: each LF becomes CR LF.
    void write_text(std::string_view text);

    // Bytes already in written form.
    void write_bytes(std::string_view bytes);

    // Room for `size` bytes in written form at the end of the buffer, to be filled and then
    // committed; the line_slack bytes after the room may be written over too. Pieces up to
    // largest_reserve always get it (after a failed write, room whose bytes go nowhere); a larger
    // one gets null: write it with write_bytes().
    char* reserve(std::size_t size) {
        if (size > room_) return make_room(size);
        return buffer_ + used_;
    }
    void commit(std::size_t size) {
        used_ += size;
        room_ -= size;
    }

    // Writes out everything buffered.
    void flush();

    // Flushes and closes, and publishes the file; true when every write, the close and the
    // publishing went through. Otherwise the old output stays.
    bool close();

    // For a run that failed: the old output stays (published_file::discard()).
    void abandon();

    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }

    // The file that no input may be (published_file::target()).
    const file_id& target() const { return published_.target(); }

private:
    // The line loops lend the writer lines that still stand in the input's block, and take them
    // back before the block is read over (line_loops.h).
    friend struct line_loops;
    friend class line_writer;
    void write_lent(const char* data, std::size_t size) {
        if (lent_size_ != 0 && data == lent_ + lent_size_) {
            lent_size_ += size;
        } else {
            start_lent(data, size);
        }
    }
    void start_lent(const char* data, std::size_t size);
    // Copies or writes out the lent bytes; every other write does so first, to keep the order.
    void take_back_lent();

    void attach(os::handle file, std::string_view name);
    char* make_room(std::size_t size);
    void count_room() { room_ = lent_size_ != 0 ? 0 : block_size - used_; }
    void append(const char* data, std::size_t size);
    void write_out(const char* data, std::size_t size);

    published_file published_;
    os::handle file_ = os::no_handle;
    std::string name_;
    char* buffer_ = nullptr;
    std::size_t used_ = 0;
    const char* lent_ = nullptr;  // bytes still in the input's block, written later as one piece
    std::size_t lent_size_ = 0;
    std::size_t room_ = 0;  // what reserve() may hand out at once: nothing while bytes are lent
    bool failed_ = false;
    bool standard_ = false;  // standard output, which close() leaves open
};

}  // namespace textio
