#include "textio/text_output.h"

#include <cstdlib>
#include <cstring>

namespace textio {

namespace {

// Where the pieces of an output go that has no buffer of its own: never written out, as the
// output has failed. Untouched, it takes no memory.
char no_buffer[block_size + line_slack];

}  // namespace

text_output::~text_output() {
    if (published_.writes_new_file()) {
        abandon();  // never closed: nothing is published
    } else {
        close();
    }
    if (buffer_ != no_buffer) std::free(buffer_);
}

bool text_output::open(std::string_view name) {
    name_.clear();
    if (!could_name_a_file(name)) return false;
    name_.assign(name);
    const os::handle file = published_.open(name_);
    if (file == os::no_handle) return false;
    std::string kept = name_;
    attach(file, kept);
    return true;
}

void text_output::open_standard_output() {
    attach(os::standard_output(), "standard output");
    standard_ = true;
}

void text_output::attach(os::handle file, std::string_view name) {
    file_ = file;
    standard_ = false;
    name_.assign(name);
    used_ = lent_size_ = 0;
    lent_ = nullptr;
    // No buffer is a failed write, found at close: the output is not published.
    if (!buffer_ || buffer_ == no_buffer) buffer_ = static_cast<char*>(std::malloc(block_size + line_slack));
    failed_ = buffer_ == nullptr;
    if (failed_) buffer_ = no_buffer;
    count_room();
}

void text_output::write_out(const char* data, std::size_t size) {
    if (failed_ || size == 0) return;
    if (file_ == os::no_handle || !os::write_block(file_, data, size)) failed_ = true;
}

void text_output::flush() {
    take_back_lent();
    write_out(buffer_, used_);
    used_ = 0;
    count_room();
}

void text_output::append(const char* data, std::size_t size) {
    if (size == 0) return;  // an empty piece may come with no storage at all
    if (size >= block_size / 2) {
        // Large pieces skip the buffer: a run of unchanged lines goes out straight from the input.
        write_out(buffer_, used_);
        used_ = 0;
        write_out(data, size);
    } else {
        if (size > block_size - used_) {
            write_out(buffer_, used_);
            used_ = 0;
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }
    count_room();
}

char* text_output::make_room(std::size_t size) {
    take_back_lent();
    if (size > largest_reserve) return nullptr;
    if (size > block_size - used_) {
        write_out(buffer_, used_);
        used_ = 0;
    }
    count_room();
    return buffer_ + used_;
}

void text_output::take_back_lent() {
    if (lent_size_ == 0) return;
    const char* lent = lent_;
    std::size_t size = lent_size_;
    lent_ = nullptr;
    lent_size_ = 0;
    append(lent, size);
}

void text_output::start_lent(const char* data, std::size_t size) {
    take_back_lent();
    lent_ = data;
    lent_size_ = size;
    count_room();
}

void text_output::write_bytes(std::string_view bytes) {
    take_back_lent();
    append(bytes.data(), bytes.size());
}

void text_output::write_text(std::string_view text) {
    take_back_lent();
    for (;;) {
        std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) break;
        append(text.data(), lf);
        append("\r\n", 2);
        text.remove_prefix(lf + 1);
    }
    append(text.data(), text.size());
}

bool text_output::close() {
    if (file_ == os::no_handle) return !failed_;
    flush();
    if (standard_) {
        file_ = os::no_handle;  // standard output stays open for whatever the process says last
        return !failed_;
    }
    file_ = os::no_handle;
    if (failed_) {
        published_.discard();
        return false;
    }
    failed_ = !published_.keep();
    return !failed_;
}

void text_output::abandon() {
    if (!published_.writes_new_file()) {
        close();  // written in place: what was written stays
        return;
    }
    file_ = os::no_handle;
    used_ = lent_size_ = 0;
    lent_ = nullptr;
    published_.discard();
}

}  // namespace textio
