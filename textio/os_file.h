#pragma once

#include <cstddef>
#include <cstdint>

// The few operating-system file calls that the standard library cannot stand in for: block reads
// and writes without stdio's buffering, a directory told apart from a file, the close's own
// result, and whether two names lead to one file. Everything else in the tools is portable C++.
//
// Names are bytes, used as they stand. On Windows they are taken in the ANSI code page (code page
// 932 on Japanese Windows, so a Shift_JIS name whose second byte is 0x5C is one character, not a
// folder), through the ANSI file calls only; the system's own name rules then apply: case is
// ignored, a trailing space or dot is dropped, and NUL, CON and the like are devices.
namespace textio::os {

// A file descriptor on POSIX systems, a file HANDLE on Windows.
using handle = std::intptr_t;
constexpr handle no_handle = -1;

// Binary mode for standard output (the tools write CR LF themselves), and a write to a closed
// pipe reported as a failed write instead of a signal that ends the run halfway.
void prepare_process();

handle standard_output();

// Opens an existing file for reading; the name is used as it stands.
handle open_for_reading(const char* name);

// Opens a file for writing, creating it or truncating an existing one.
handle open_for_writing(const char* name);

// Bytes read, 0 at the end of the file, or -1 after an error.
std::ptrdiff_t read_block(handle file, char* buffer, std::size_t size);

// Writes every byte or reports failure; short writes and interruptions are retried.
bool write_block(handle file, const char* data, std::size_t size);

bool close_file(handle file);

// Moves back to the first byte; works on regular files only.
bool rewind_file(handle file);

// Where a file lives: its device (a volume on Windows) and its number on it. Windows file systems
// that have one give a 128-bit file id; `inode_high` holds its upper half.
struct file_identity {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inode_high = 0;
};

// Same device and same file number: one file, whether reached by the same name, a hard link, a
// symbolic link or (on Windows) any other spelling of the name.
bool same_file(const file_identity& a, const file_identity& b);

file_identity identify(handle file);

// Follows symbolic links; a name that leads nowhere gives exists == false.
file_identity identify(const char* name);

}  // namespace textio::os
