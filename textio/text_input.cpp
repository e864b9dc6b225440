#include "textio/text_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>


namespace textio {

namespace {

constexpr char ctrl_z = 0x1A;

// Drops every CR byte of data[0, size) in place and returns the new size.
std::size_t drop_carriage_returns(char* data, std::size_t size) {
    char* end = data + size;
    char* cr = static_cast<char*>(std::memchr(data, '\r', size));
    if (!cr) return size;
    char* to = cr;
    const char* from = cr + 1;
    while (from < end) {
        const char* next = static_cast<const char*>(std::memchr(from, '\r', end - from));
        const char* stop = next ? next : end;
        std::memmove(to, from, stop - from);
        to += stop - from;
        from = stop + 1;
    }
    return to - data;
}

}  // namespace

text_input::~text_input() {
    close();
    std::free(buffer_);
}

void text_input::close() {
    if (file_ != os::no_handle) os::close_file(file_);
    file_ = os::no_handle;
}

void text_input::reset() {
    begin_ = end_ = 0;
    at_end_ = failed_ = hid_bytes_ = holds_nul_ = false;
}

void text_input::attach(os::handle file, std::string_view name) {
    close();
    file_ = file;
    name_.assign(name);
    opened_ = os::identify(file);
    reset();
}

bool text_input::open(std::string_view name) {
    close();
    name_.clear();
    if (!could_name_a_file(name)) return false;
    name_.assign(name);
    os::handle file = os::open_for_reading(name_.c_str());
    if (file == os::no_handle) return false;
    if (os::identify(file).directory) {
        static_cast<void>(os::close_file(file));  // only opened to be looked at
        return false;
    }
    attach(file, name);
    return refill() || !failed_;
}

file_id text_input::file() const { return os::identify(file_); }

bool text_input::rewind() {
    if (!os::rewind_file(file_)) return false;
    reset();
    return true;
}

bool text_input::read_whole_first() {
    os::handle scratch = os::open_scratch_file();
    if (scratch == os::no_handle) return false;
    // The bytes read so far are still as they came: no line has been handed out of them.
    bool copied = os::write_block(scratch, buffer_ + begin_, end_ - begin_);
    while (copied && !at_end_) {
        std::ptrdiff_t got = os::read_block(file_, buffer_, capacity_);
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = os::write_block(scratch, buffer_, static_cast<std::size_t>(got));
    }
    if (!copied || !os::rewind_file(scratch)) {
        os::close_file(scratch);
        failed_ = true;
        return false;
    }
    std::string name = name_;
    attach(scratch, name);
    return refill() || !failed_;
}

bool text_input::last_line(text_line& line) {
    if (!at_end_ || begin_ == end_) return false;
    char* start = buffer_ + begin_;
    const std::size_t kept = drop_carriage_returns(start, end_ - begin_);
    if (kept != end_ - begin_) hid_bytes_ = true;  // no line feed follows them
    line = {start, kept, false, false};
    begin_ = end_;
    return true;
}

text_line text_input::cut_line(std::size_t start, std::size_t lf) {
    char* data = buffer_ + start;
    std::size_t size = lf - start;
    if (size > 0 && data[size - 1] == '\r' && !std::memchr(data, '\r', size - 1))
        return {data, size - 1, true, true};
    std::size_t kept = drop_carriage_returns(data, size);
    if (kept == size) return {data, kept, true, false};
    // At most one of the CRs dropped stood right before the line feed.
    hid_bytes_ = true;
    // A dropped CR made room for the written line end.
    data[kept] = '\r';
    data[kept + 1] = '\n';
    return {data, kept, true, true};
}

bool text_input::refill() {
    if (at_end_ || failed_ || file_ == os::no_handle) return false;
    // What is left is the start of a line whose end is still to come; it moves to the front.
    std::size_t shift = begin_;
    std::size_t left = end_ - begin_;
    if (left > 0 && shift > 0) std::memmove(buffer_, buffer_ + shift, left);
    begin_ = 0;
    end_ = left;
    if (capacity_ - left < block_size / 2) {
        std::size_t grown = capacity_ == 0 ? block_size : capacity_ * 2;
        char* bigger = static_cast<char*>(std::realloc(buffer_, grown + line_slack));
        if (!bigger) {
            // A line longer than memory can hold: reported like any other failure to read it.
            failed_ = true;
            return false;
        }
        buffer_ = bigger;
        capacity_ = grown;
    }
    std::ptrdiff_t got = os::read_block(file_, buffer_ + end_, capacity_ - end_);
    if (got > 0) {
        char* fresh = buffer_ + end_;
        end_ += static_cast<std::size_t>(got);
        if (auto* stop = static_cast<char*>(std::memchr(fresh, ctrl_z, static_cast<std::size_t>(got)))) {
            end_ = static_cast<std::size_t>(stop - buffer_);
            at_end_ = true;
            hid_bytes_ = true;
        }
        if (notice_nul_ && !holds_nul_ && std::memchr(fresh, '\0', static_cast<std::size_t>(buffer_ + end_ - fresh)))
            holds_nul_ = true;
    }
    std::memset(buffer_ + end_, 0, line_slack);  // the last line's slack
    if (got == 0 || at_end_) {
        const os::file_identity now = os::identify(file_);
        if (opened_.regular && (now.size != opened_.size || now.modified != opened_.modified))
            got = -1;  // changed while it was read
    }
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        at_end_ = true;
        return left > 0;
    }
    return true;
}

}  // namespace textio
