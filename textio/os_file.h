#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The few operating-system file calls that the standard library cannot stand in for: block reads
// and writes without stdio's buffering, a directory told apart from a file, the close's own
// result, and whether two names lead to one file. Everything else in the tools is portable C++.
// os_posix.cpp makes them of file descriptors, os_win32.cpp of the Windows file API; the build
// takes the one for its system.
//
// Names are bytes, used as they stand. On Windows they are taken in the ANSI code page (code page
// 932 on Japanese Windows, so a Shift_JIS name whose second byte is 0x5C is one character, not a
// folder), through the ANSI file calls only; the system's own name rules then apply: case is
// ignored, a trailing space or dot is dropped, and NUL, CON and the like are devices.
namespace textio::os {

// Whether '\\' separates folders in a name, as '/' does everywhere: on Windows, where it is not a
// character a file name can hold.
#ifdef _WIN32
inline constexpr bool backslash_separates = true;
#else
inline constexpr bool backslash_separates = false;
#endif

// A file descriptor on POSIX systems, a file HANDLE on Windows.
using handle = std::intptr_t;
constexpr handle no_handle = -1;

// Before anything else: standard input, output and error that are closed at start are opened on
// the null device, so that no file the tool opens can take their place and a console message
// can never land in an output. A write to a closed pipe or past a file-size limit is reported
// as a failed write, instead of a signal that ends the run halfway.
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
    std::uint64_t links = 0;  // names the file has (hard links)
    std::uint32_t permissions = 0;  // POSIX permission bits, owner and group
    std::uint32_t attributes = 0;   // Windows file attributes (hidden, system, archive, ...)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // For a regular file: its size, and when its bytes last changed (a count that grows; its
    // unit is the system's).
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
};

// Two regular files that are one: same device and same file number, whether reached by the same
// name, a hard link, a symbolic link or (on Windows) any other spelling of the name. Devices and
// pipes are never the same file: /dev/null may be both a fragment and the output.
inline bool same_file(const file_identity& a, const file_identity& b) {
    return a.regular && b.regular && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high;
}

file_identity identify(handle file);

// Follows symbolic links; a name that leads nowhere gives exists == false.
file_identity identify(const char* name);

// Where a new version of the file `name` must be put so that it replaces that file: the name
// itself, or for a symbolic link the file it finally leads to, so that the link stays. Empty
// for a link that leads nowhere.
std::string replaced_file(const char* name);

// Whether a new file can be made in the folder of `name`.
bool folder_takes_new_files(const std::string& name);

// Whether this process may write the existing file `name`: a read-only output stays read-only,
// whatever its folder allows.
bool may_write(const char* name);

// Whether a file named `name` may be put in place by renaming another file over it: not, say, an
// output in a shared folder with the sticky bit (/tmp) that another user owns.
bool may_replace(const std::string& name);

// Whether the last part of `name` is short enough for its folder's file system.
bool name_fits(const std::string& name);

// Makes a new, empty file beside `beside`, named after it so that it shows what it is and no
// list is likely to name it, and gives its handle and name. Where the system can, the file has
// no name at all until keep_file() (Linux), or is deleted when the process ends until then
// (Windows), so that a killed run leaves nothing; unfinished files of this output that earlier
// runs left, whose process is gone, are removed first. The file is kept, replaced over the
// output and removed in the folder it was made in, even when that folder moves meanwhile. no_handle when none can be made;
// `refused` then says whether the folder's permissions refused it (rather than, say, a full
// file system or a lack of file descriptors). When `like` exists, the file takes on what users
// see of it: on POSIX systems its permission bits (and, where allowed, its owner and group), on
// Windows its attributes (hidden, system, archive, not indexed); otherwise it is as any file
// newly made there (the umask's bits; on Windows the folder's inherited security either way). Until forget_on_interrupt(), SIGINT, SIGTERM and
// SIGHUP (Ctrl-C on Windows) remove the file and then end the process as the signal would have.
handle create_beside(const std::string& beside, const file_identity& like, std::string& name,
                     bool& refused);
void forget_on_interrupt();

// Before the close of a file from create_beside() that is to be kept: gives it its name, or
// takes back its deletion at close. False when that fails.
bool keep_file(handle file);

// Writes the file's data through to the disk.
bool sync_file(handle file);

// Puts file `from` in the place of `to` in one step, replacing `to` when it exists.
bool replace_file(const std::string& from, const std::string& to);

bool remove_file(const std::string& name);

// The name from the root that the system gives `name`: the current folder joined to a relative
// name, and on Windows its own rules applied (a trailing space or dot dropped). Empty when the
// current folder cannot be told.
std::string absolute_name(const char* name);

// Whether `name` names a file from the root: "/..." on POSIX systems, "X:\...", "X:/..." or a
// network name "\\server\..." on Windows.
bool is_absolute_name(std::string_view name);

// The names a folder holds, as the system spells them (without "." and ".."), in no set order;
// false when the folder cannot be read.
bool list_folder(const char* folder, std::vector<std::string>& names);

// An anonymous file for the tool's own use, gone when closed; no_handle when none can be made.
handle open_scratch_file();

}  // namespace textio::os
