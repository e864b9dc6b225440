#pragma once

#include <string>

#include "textio/file_names.h"
#include "textio/os_file.h"

namespace textio {

// An output published whole or not at all. Where it is a regular file, or does not exist yet,
// the text goes to a new file beside it, which takes its place only when keep() finds that every
// write went through; a run that fails or is interrupted leaves the old output as it was (or
// none, where there was none), and no other file behind. For a symbolic link, the file it leads
// to is replaced and the link stays. The output is written in place instead when a rename would
// change what its users see: a device, a pipe or a terminal, a file with more than one name
// (every name must see the new list), a link that leads nowhere, and a file in a folder where no
// new file can be made.
class published_file {
public:
    published_file() = default;
    published_file(const published_file&) = delete;
    published_file& operator=(const published_file&) = delete;
    ~published_file() { discard(); }

    // Whether open(name) would write the file in place: the exceptions above, decided without
    // touching anything.
    static bool writes_in_place(const char* name);

    // The file to write: a new file beside the output, or the output itself where it is written
    // in place; no_handle when there is none. A folder, and a file that this process may not
    // write (read-only), fail, as they would for an open in place.
    os::handle open(const std::string& name);

    // After the last write: puts the new file in the output's place (its data on the disk
    // first), or closes the output written in place. False when a step failed; the old output
    // stays then.
    bool keep();

    // Closes the file; a new file is removed, so that the old output stays. Written in place,
    // the output keeps what was written so far.
    void discard();

    // Whether the output goes to a new file beside it, to be kept or discarded.
    bool writes_new_file() const { return !unfinished_.empty(); }

    // The file that no input may be: the output as it was before the run where it is replaced,
    // the file being written where it is written in place.
    const file_id& target() const { return target_; }

private:
    os::handle file_ = os::no_handle;
    file_id target_;
    std::string replaced_;    // the file the new one replaces; empty when written in place
    std::string unfinished_;  // the new file, until it takes that place
};

}  // namespace textio
