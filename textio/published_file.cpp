#include "textio/published_file.h"

namespace textio {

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

bool published_file::writes_in_place(const char* name) {
    return replaced_file(name, os::identify(name)).empty();
}

os::handle published_file::open(const std::string& name) {
    discard();
    target_ = os::identify(name.c_str());
    if (target_.directory) return os::no_handle;
    // A read-only output is refused as an open for writing would refuse it, never replaced.
    if (target_.regular && !os::may_write(name.c_str())) return os::no_handle;
    replaced_ = replaced_file(name.c_str(), target_);
    // An output whose name its folder cannot hold is refused now, before anything is done, not
    // found at the end when the new file is put in its place.
    if (!target_.exists && !replaced_.empty() && !os::name_fits(replaced_)) return os::no_handle;
    if (!replaced_.empty()) {
        bool refused = false;
        file_ = os::create_beside(replaced_, target_, unfinished_, refused);
        // A folder full to its last file, say, would leave the old output open to be emptied:
        // that is no output to write.
        if (file_ == os::no_handle && !refused) return os::no_handle;
    }
    if (file_ == os::no_handle) {
        // The folder's permissions let no new file be made there after all: the output is
        // written in place, and it is that file (made now, perhaps, at the end of a link) that
        // no input may be.
        replaced_.clear();
        file_ = os::open_for_writing(name.c_str());
        if (file_ != os::no_handle) target_ = os::identify(file_);
    }
    return file_;
}

bool published_file::keep() {
    if (file_ == os::no_handle) return false;
    bool kept = true;
    if (!unfinished_.empty()) kept = os::sync_file(file_) && os::keep_file(file_);
    kept = os::close_file(file_) && kept;
    file_ = os::no_handle;
    if (unfinished_.empty()) return kept;
    if (!kept || !os::replace_file(unfinished_, replaced_)) {
        kept = false;
        // Gone already where the system dropped it with its last handle.
        static_cast<void>(os::remove_file(unfinished_));
    }
    os::forget_on_interrupt();
    unfinished_.clear();
    return kept;
}

void published_file::discard() {
    if (file_ != os::no_handle) {
        // The file is dropped: what its close would report no longer matters.
        static_cast<void>(os::close_file(file_));
        file_ = os::no_handle;
    }
    if (unfinished_.empty()) return;
    static_cast<void>(os::remove_file(unfinished_));  // as in keep()
    os::forget_on_interrupt();
    unfinished_.clear();
}

}  // namespace textio
