#include "textio/text_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace textio {

text_output::~text_output() {
    if (unfinished_.empty()) {
        close();
    } else {
        abandon();  // never closed: nothing is published
    }
    std::free(buffer_);
}

namespace {

// The file that a new output replaces, or empty where the output is written in place.
std::string replaced_file(const char* name, const os::file_identity& target) {
    if (target.exists && (!target.regular || target.links > 1)) return {};
    std::string replaced = os::replaced_file(name);
    if (replaced.empty() || !os::folder_takes_new_files(replaced) || !os::may_replace(replaced))
        return {};
    return replaced;
}

}  // namespace

bool text_output::writes_in_place(const char* name) {
    return replaced_file(name, os::identify(name)).empty();
}

bool text_output::open(std::string_view name) {
    name_.assign(name);
    if (name.find('\0') != std::string_view::npos) return false;
    target_ = os::identify(name_.c_str());
    if (target_.directory) return false;
    // A read-only output is refused as an open for writing would refuse it, never replaced.
    if (target_.regular && !os::may_write(name_.c_str())) return false;
    replaced_ = replaced_file(name_.c_str(), target_);
    // An output whose name its folder cannot hold is refused now, before anything is done, not
    // found at the end when the new file is put in its place.
    if (!target_.exists && !replaced_.empty() && !os::name_fits(replaced_)) return false;
    os::handle file = os::no_handle;
    if (!replaced_.empty()) {
        bool refused = false;
        file = os::create_beside(replaced_, target_, unfinished_, refused);
        // A folder full to its last file, say, would leave the old output open to be emptied:
        // that is no output to write.
        if (file == os::no_handle && !refused) return false;
    }
    if (file == os::no_handle) {
        // The folder's permissions let no new file be made there after all: the output is
        // written in place, and it is that file (made now, perhaps, at the end of a link) that
        // no input may be.
        replaced_.clear();
        file = os::open_for_writing(name_.c_str());
        if (file != os::no_handle) target_ = os::identify(file);
    }
    if (file == os::no_handle) return false;
    std::string kept = name_;
    attach(file, kept);
    return true;
}

void text_output::open_standard_output() { attach(os::standard_output(), "standard output"); }

void text_output::attach(os::handle file, std::string_view name) {
    if (!buffer_) {
        buffer_ = static_cast<char*>(std::malloc(block_size + line_slack));
        if (!buffer_) throw std::bad_alloc();
    }
    file_ = file;
    name_.assign(name);
    used_ = run_size_ = 0;
    run_ = nullptr;
    failed_ = false;
    count_room();
}

void text_output::write_out(const char* data, std::size_t size) {
    if (failed_ || size == 0) return;
    if (file_ == os::no_handle || !os::write_block(file_, data, size)) failed_ = true;
}

void text_output::flush() {
    release_lines();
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
    release_lines();
    if (size > largest_reserve) return nullptr;
    if (size > block_size - used_) {
        write_out(buffer_, used_);
        used_ = 0;
    }
    count_room();
    return buffer_ + used_;
}

void text_output::release_lines() {
    if (run_size_ == 0) return;
    const char* run = run_;
    std::size_t size = run_size_;
    run_ = nullptr;
    run_size_ = 0;
    append(run, size);
}

void text_output::start_run(const char* data, std::size_t size) {
    release_lines();
    run_ = data;
    run_size_ = size;
    count_room();
}

void text_output::write_bytes(std::string_view bytes) {
    release_lines();
    append(bytes.data(), bytes.size());
}

void text_output::write_text(std::string_view text) {
    release_lines();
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
    if (!unfinished_.empty() && !failed_ && !os::sync_file(file_)) failed_ = true;
    if (!unfinished_.empty() && !failed_ && !os::keep_file(file_)) failed_ = true;
    if (!os::close_file(file_)) failed_ = true;
    file_ = os::no_handle;
    if (unfinished_.empty()) return !failed_;
    if (failed_ || !os::replace_file(unfinished_, replaced_)) {
        failed_ = true;
        os::remove_file(unfinished_);
    }
    os::forget_on_interrupt();
    unfinished_.clear();
    return !failed_;
}

void text_output::abandon() {
    if (unfinished_.empty()) {
        close();
        return;
    }
    if (file_ != os::no_handle) os::close_file(file_);
    file_ = os::no_handle;
    os::remove_file(unfinished_);
    os::forget_on_interrupt();
    unfinished_.clear();
}

}  // namespace textio
