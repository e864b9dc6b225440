// The operating system layer on Windows: the calls of os_file.h through the ANSI file API. The
// build compiles it for Windows alone; elsewhere it holds nothing, so that a tool that compiles
// every file finds no error here.

#ifdef _WIN32

#include "textio/os_file.h"

#include <cstdlib>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "textio/unfinished_names.h"

namespace textio::os {

namespace {

HANDLE to_windows(handle file) { return reinterpret_cast<HANDLE>(file); }
handle from_windows(HANDLE file) {
    return file == INVALID_HANDLE_VALUE ? no_handle : reinterpret_cast<handle>(file);
}

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t most_at_once = std::size_t{1} << 30;

}  // namespace

// The tools write bytes with WriteFile, so standard output has no text mode to undo. An unattended
// run never stops at a "no disk" box.
void prepare_process() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

handle standard_output() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out == nullptr ? no_handle : from_windows(out);
}

// Others may read, write, rename or delete the file meanwhile, as on POSIX systems. A folder
// cannot be opened this way and fails here.
handle open_for_reading(const char* name) {
    return from_windows(CreateFileA(name, GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Opened and then truncated rather than created anew, so that an existing file keeps its
// attributes (a hidden file can be replaced too) and a device such as NUL is written as it is.
handle open_for_writing(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return no_handle;
    if (GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
        CloseHandle(file);  // nothing was written to it: its close loses nothing
        return no_handle;
    }
    return from_windows(file);
}

std::ptrdiff_t read_block(handle file, char* buffer, std::size_t size) {
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(size < most_at_once ? size : most_at_once);
    if (ReadFile(to_windows(file), buffer, wanted, &got, nullptr)) return got;
    // The writer of a pipe has closed its end: that is the end of the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool write_block(handle file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD done = 0;
        DWORD wanted = static_cast<DWORD>(size < most_at_once ? size : most_at_once);
        if (!WriteFile(to_windows(file), data, wanted, &done, nullptr) || done == 0) return false;
        data += done;
        size -= done;
    }
    return true;
}

bool close_file(handle file) { return CloseHandle(to_windows(file)) != 0; }

bool rewind_file(handle file) {
    HANDLE h = to_windows(file);
    return GetFileType(h) == FILE_TYPE_DISK && SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
}

file_identity identify(handle file) {
    HANDLE h = to_windows(file);
    file_identity id;
    if (file == no_handle) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        // A device (NUL, CON) or a pipe: it is there, and it is no regular file.
        id.exists = GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
        return id;
    }
    id.exists = true;
    id.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    id.regular = !id.directory && GetFileType(h) == FILE_TYPE_DISK;
    id.links = info.nNumberOfLinks;
    id.attributes = info.dwFileAttributes;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.modified = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
    // The 128-bit id where the file system has one (ReFS numbers files past 64 bits); the volume
    // serial number and 64-bit file index elsewhere.
    FILE_ID_INFO full;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
        std::uint64_t halves[2];
        static_assert(sizeof halves == sizeof full.FileId.Identifier);
        std::memcpy(halves, full.FileId.Identifier, sizeof halves);
        id.device = full.VolumeSerialNumber;
        id.inode = halves[0];
        id.inode_high = halves[1];
    } else {
        id.device = info.dwVolumeSerialNumber;
        id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return id;
}

// Opened without any access, which also works on a file that another program holds open; a
// symbolic link is followed to its target.
file_identity identify(const char* name) {
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    file_identity id = identify(from_windows(h));
    CloseHandle(h);  // opened only to be looked at: its close loses nothing
    return id;
}

std::string replaced_file(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return name;
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string final(MAX_PATH, '\0');
    DWORD size = GetFinalPathNameByHandleA(h, final.data(), MAX_PATH, FILE_NAME_NORMALIZED);
    if (size >= MAX_PATH) {
        final.resize(size);
        size = GetFinalPathNameByHandleA(h, final.data(), size, FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);  // opened only to be looked at: its close loses nothing
    final.resize(size);
    return final;
}

// Whether the folder takes a new file is known only by trying.
bool folder_takes_new_files(const std::string&) { return true; }

bool may_write(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

namespace {

// The file that an interrupt removes, while a new output is being written, and whether it is
// marked to be deleted when the process ends.
char* volatile unfinished = nullptr;
bool unfinished_marked = false;

BOOL WINAPI remove_unfinished(DWORD) {
    if (unfinished) DeleteFileA(unfinished);
    return FALSE;  // then the usual end of the process
}

// The folder part of a name, separator included: the name up to its last '\\' or '/', where a
// second byte of a double-byte character (0x5C in Shift_JIS) is never a separator.
std::string folder_of(const std::string& name) {
    std::size_t after = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(name[i]))) {
            ++i;
        } else if (name[i] == '\\' || name[i] == '/' || (i == 1 && name[i] == ':')) {
            after = i + 1;
        }
    }
    return name.substr(0, after);
}

// Whether the process is still there.
bool process_alive(unsigned long process) {
    HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (!running) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    const bool ended = WaitForSingleObject(running, 0) == WAIT_OBJECT_0;
    CloseHandle(running);  // opened only to be looked at: its close loses nothing
    return !ended;
}

// Removes the unfinished files that earlier runs left beside the output, where the process that
// wrote each is gone.
void remove_abandoned(const std::string& folder, std::string_view leaf) {
    std::vector<std::string> names;
    if (!list_folder(folder.empty() ? "." : folder.c_str(), names)) return;
    const std::string prefix = unfinished_prefix(leaf);
    for (const auto& entry : names) {
        const unsigned long writer = writer_of(entry, prefix);
        if (writer != 0 && !process_alive(writer)) DeleteFileA((folder + entry).c_str());
    }
}

// Marks the file to be deleted when its last handle closes (on a kill, too), or no longer.
bool delete_on_close(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

// No folder keeps a file from being renamed over by whoever may write it.
bool may_replace(const std::string&) { return true; }

// A name of a folder holds at most 255 characters on the file systems Windows writes.
bool name_fits(const std::string& name) { return name.size() - folder_of(name).size() <= 255; }

// The attributes that a new output takes on from the old one. Read-only is not among them: a
// read-only output is refused before this.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

handle create_beside(const std::string& beside, const file_identity& like, std::string& name,
                     bool& refused) {
    std::string folder = folder_of(beside);
    std::string_view leaf = std::string_view(beside).substr(folder.size());
    refused = false;
    remove_abandoned(folder, leaf);
    const unsigned long process = GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + unfinished_name(leaf, process, next_number(process + GetTickCount()));
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Deleted when the process ends, however it ends, until the file is kept. A file
            // system that cannot do that leaves it to a later run's clean-up after a kill.
            unfinished_marked = delete_on_close(file, true);
            unfinished = _strdup(name.c_str());
            // Without the handler a Ctrl-C leaves the file to a later run's clean-up, as a kill
            // does: its failure changes nothing else.
            SetConsoleCtrlHandler(remove_unfinished, TRUE);
            if (like.exists && (like.attributes & kept_attributes) != 0) {
                FILE_BASIC_INFO basic{};
                basic.FileAttributes = like.attributes & kept_attributes;
                // A file system without these attributes: the new file keeps what it was made
                // with, as a fchmod refused on POSIX systems leaves it.
                SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
            }
            return from_windows(file);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            refused = GetLastError() == ERROR_ACCESS_DENIED;
            break;
        }
    }
    name.clear();
    return no_handle;
}

bool keep_file(handle file) {
    if (!unfinished_marked) return true;
    unfinished_marked = false;
    return delete_on_close(to_windows(file), false);
}

void forget_on_interrupt() {
    // A handler left in place finds no file to remove.
    SetConsoleCtrlHandler(remove_unfinished, FALSE);
    char* name = unfinished;
    unfinished = nullptr;
    std::free(name);
}

bool sync_file(handle file) { return FlushFileBuffers(to_windows(file)) != 0; }

// Another program that has the old file open for a moment (a second run looking at it, a virus
// scanner, an indexer) makes the replace fail; it is tried again for about a second. A program
// that holds the file open for longer keeps it, and the replace fails.
bool replace_file(const std::string& from, const std::string& to) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = GetLastError();
        if (attempt == 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        Sleep(50);
    }
}

bool remove_file(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

std::string absolute_name(const char* name) {
    DWORD size = GetFullPathNameA(name, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::string full(size, '\0');
    size = GetFullPathNameA(name, size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return {};
    full.resize(size);
    return full;
}

bool is_absolute_name(std::string_view name) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (name.size() >= 2 && separator(name[0]) && separator(name[1])) return true;
    return name.size() >= 3 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
           name[1] == ':' && separator(name[2]);
}

bool list_folder(const char* folder, std::vector<std::string>& names) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string_view name = entry.cFileName;
        if (name != "." && name != "..") names.emplace_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);  // a listing read to its end has nothing left to lose
    return true;
}

handle open_scratch_file() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD size = GetTempPathA(sizeof folder, folder);
    if (size == 0 || size > MAX_PATH || !GetTempFileNameA(folder, "tun", 0, name)) return no_handle;
    return from_windows(CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

}  // namespace textio::os

#endif  // _WIN32
