#include "textio/os_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace textio::os {

bool same_file(const file_identity& a, const file_identity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high;
}

#ifdef _WIN32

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
        CloseHandle(file);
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
    BY_HANDLE_FILE_INFORMATION info;
    if (file == no_handle || !GetFileInformationByHandle(h, &info)) return id;
    id.exists = true;
    id.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    id.regular = !id.directory && GetFileType(h) == FILE_TYPE_DISK;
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
    CloseHandle(h);
    return id;
}

#else

namespace {
int fd(handle file) { return static_cast<int>(file); }
}  // namespace

void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

handle standard_output() { return STDOUT_FILENO; }

handle open_for_reading(const char* name) {
    int file;
    do file = ::open(name, O_RDONLY | O_CLOEXEC);
    while (file < 0 && errno == EINTR);
    return file;
}

handle open_for_writing(const char* name) {
    int file;
    do file = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (file < 0 && errno == EINTR);
    return file;
}

std::ptrdiff_t read_block(handle file, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd(file), buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_block(handle file, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd(file), data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool close_file(handle file) {
    // After an interrupted close the descriptor is gone on Linux and unspecified elsewhere; it is
    // never retried, and the interruption counts as a failure.
    return ::close(fd(file)) == 0;
}

bool rewind_file(handle file) { return ::lseek(fd(file), 0, SEEK_SET) == 0; }

static file_identity from_stat(const struct stat& st) {
    file_identity id;
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.directory = S_ISDIR(st.st_mode);
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

file_identity identify(handle file) {
    struct stat st;
    if (::fstat(fd(file), &st) != 0) return {};
    return from_stat(st);
}

file_identity identify(const char* name) {
    struct stat st;
    if (::stat(name, &st) != 0) return {};
    return from_stat(st);
}

#endif

}  // namespace textio::os
