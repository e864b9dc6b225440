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
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace textio::os {

bool same_file(const file_identity& a, const file_identity& b) {
    return a.regular && b.regular && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high;
}

namespace {

// The new file's name: beside the output, hidden where dot files are, and saying what it is and
// which process writes it. The output's own name is cut short so that the whole stays within a
// file name's limit.
constexpr std::size_t longest_leaf = 160;

std::string unfinished_prefix(std::string_view leaf) {
    if (leaf.size() > longest_leaf) leaf = leaf.substr(0, longest_leaf);
    std::string prefix = ".";
    prefix.append(leaf);
    prefix += ".tunetools-unfinished-";
    return prefix;
}

std::string unfinished_name(std::string_view leaf, unsigned long process, unsigned number) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = unfinished_prefix(leaf);
    name += std::to_string(process);
    name += '-';
    for (int i = 0; i < 6; ++i, number /= 36) name += digits[number % 36];
    return name;
}

// The process that an unfinished file's name says wrote it, or 0 for a name of another form.
unsigned long writer_of(std::string_view entry, std::string_view prefix) {
    if (entry.substr(0, prefix.size()) != prefix) return 0;
    unsigned long process = 0;
    std::size_t i = prefix.size();
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i)
        process = process * 10 + static_cast<unsigned long>(entry[i] - '0');
    return i < entry.size() && entry[i] == '-' ? process : 0;
}

// A different number at every try, in every process.
unsigned next_number(unsigned seed) {
    static unsigned state = 0;
    state = state * 1664525u + 1013904223u + seed;
    return state;
}

}  // namespace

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
    CloseHandle(h);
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
    CloseHandle(h);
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
    CloseHandle(running);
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

handle create_beside(const std::string& beside, const file_identity&, std::string& name,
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
            SetConsoleCtrlHandler(remove_unfinished, TRUE);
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
    FindClose(search);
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

#else

namespace {
int fd(handle file) { return static_cast<int>(file); }
}  // namespace

void prepare_process() {
    for (int standard = 0; standard <= 2; ++standard) {
        if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = ::open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
        if (null >= 0 && null != standard) {
            ::dup2(null, standard);
            ::close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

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
    id.links = static_cast<std::uint64_t>(st.st_nlink);
    id.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    id.owner = static_cast<std::uint32_t>(st.st_uid);
    id.group = static_cast<std::uint32_t>(st.st_gid);
    id.size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
    id.modified = static_cast<std::uint64_t>(st.st_mtimespec.tv_sec) * 1'000'000'000u +
                  static_cast<std::uint64_t>(st.st_mtimespec.tv_nsec);
#else
    id.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
#endif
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

std::string replaced_file(const char* name) {
    struct stat st;
    if (::lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* final = ::realpath(name, nullptr);
    if (!final) return {};
    std::string resolved = final;
    std::free(final);
    return resolved;
}

namespace {

std::string folder_of(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The new file being written, until it is kept or dropped: its folder (held open, so that the
// file is kept, dropped and removed where it is even when the folder is moved or a link to it is
// switched meanwhile), its name there, and, where the system makes a file without a name until
// it is kept (Linux's O_TMPFILE), its descriptor. An interrupt removes it by that folder and name.
int unfinished_folder = -1;
char* volatile unfinished_leaf = nullptr;
int unfinished_anonymous = -1;
std::string unfinished_full;  // the name create_beside() gave: the one the file is known by

// What each interrupt did before the new file was made; one ignored at start (nohup, a job in
// the background) stays ignored.
struct sigaction interrupts_before[std::size(interrupts)];
bool interrupt_taken[std::size(interrupts)];

extern "C" void remove_unfinished(int signal_number) {
    if (unfinished_leaf) ::unlinkat(unfinished_folder, unfinished_leaf, 0);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &usual, nullptr);
    ::raise(signal_number);
}

// Interrupts wait while the file to remove changes, so that one never removes a file that is not
// this run's.
void hold_interrupts(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : interrupts) sigaddset(&set, signal_number);
    ::sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Whether the process is still there (or is there but not ours to signal).
bool process_alive(unsigned long process) {
    if (process == 0 || process > static_cast<unsigned long>(INT_MAX)) return true;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Removes the unfinished files that earlier runs left beside the output (killed before they
// could remove them), where the process that wrote each is gone.
void remove_abandoned(int folder, std::string_view leaf) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return;
    }
    const std::string prefix = unfinished_prefix(leaf);
    std::vector<std::string> abandoned;
    while (const struct dirent* entry = ::readdir(listing)) {
        const unsigned long writer = writer_of(entry->d_name, prefix);
        if (writer != 0 && !process_alive(writer)) abandoned.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    // A file that another run removed first is gone all the same.
    for (const auto& name : abandoned) ::unlinkat(folder, name.c_str(), 0);
}

bool is_unfinished(const std::string& name) {
    return unfinished_leaf != nullptr && name == unfinished_full;
}

}  // namespace

// Asked for the tool's effective user, the one whose rights an open would meet.
bool folder_takes_new_files(const std::string& name) {
    std::string folder = folder_of(name);
    return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool may_write(const char* name) { return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0; }

// In a folder with the sticky bit (a shared /tmp), only the file's owner, the folder's owner and
// the superuser may rename another file over it.
bool may_replace(const std::string& name) {
    std::string folder = folder_of(name);
    struct stat in;
    struct stat file;
    if (::stat(folder.empty() ? "." : folder.c_str(), &in) != 0 || !(in.st_mode & S_ISVTX))
        return true;
    if (::lstat(name.c_str(), &file) != 0) return true;
    const uid_t me = ::geteuid();
    return me == 0 || file.st_uid == me || in.st_uid == me;
}

bool name_fits(const std::string& name) {
    std::string folder = folder_of(name);
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest < 0 || name.size() - folder.size() <= static_cast<std::size_t>(longest);
}

handle create_beside(const std::string& beside, const file_identity& like, std::string& name,
                     bool& refused) {
    const std::string folder_name = folder_of(beside);
    const std::string_view leaf = std::string_view(beside).substr(folder_name.size());
    refused = false;
    name.clear();
#ifdef O_PATH
    constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int folder = ::open(folder_name.empty() ? "." : folder_name.c_str(), folder_flags);
    if (folder < 0) {
        refused = errno == EACCES || errno == EPERM;
        return no_handle;
    }
    remove_abandoned(folder, leaf);
    hold_interrupts(true);
    int file = -1;
    bool anonymous = false;
    std::string made;
#ifdef O_TMPFILE
    // A file without a name: a kill before it is kept leaves nothing. It is named by linking
    // /proc/self/fd/N, so only where /proc is there.
    if (::access("/proc/self/fd", X_OK) == 0) {
        do file = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        while (file < 0 && errno == EINTR);
        anonymous = file >= 0;
    }
#endif
    const unsigned long process = static_cast<unsigned long>(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = unfinished_name(leaf, process,
                               next_number(static_cast<unsigned>(process) ^
                                           static_cast<unsigned>(std::time(nullptr))));
        if (anonymous) {
            // The name it will be kept by: none of this process's may stand there yet.
            struct stat there;
            if (::fstatat(folder, made.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) break;
            continue;
        }
        do file = ::openat(folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        while (file < 0 && errno == EINTR);
        if (file >= 0) break;
        if (errno != EEXIST) {
            refused = errno == EACCES || errno == EPERM;
            break;
        }
    }
    if (file >= 0) {
        unfinished_folder = folder;
        unfinished_anonymous = anonymous ? file : -1;
        unfinished_full = folder_name + made;
        unfinished_leaf = ::strdup(made.c_str());
        for (std::size_t i = 0; i < std::size(interrupts); ++i) {
            ::sigaction(interrupts[i], nullptr, &interrupts_before[i]);
            interrupt_taken[i] = interrupts_before[i].sa_handler != SIG_IGN;
            if (!interrupt_taken[i]) continue;
            struct sigaction remove {};
            remove.sa_handler = remove_unfinished;
            ::sigaction(interrupts[i], &remove, nullptr);
        }
        name = unfinished_full;
    } else {
        ::close(folder);
    }
    hold_interrupts(false);
    if (file < 0) return no_handle;
    if (like.exists) {
        // The owner first: a change of owner clears the set-user-ID bits. Only the superuser
        // may give a file away; elsewhere the new list is the tool user's, as a failed fchown
        // leaves it, and the permission bits still follow the old output's.
        const bool given_away = ::fchown(file, like.owner, like.group) == 0;
        static_cast<void>(given_away);
        if (::fchmod(file, static_cast<mode_t>(like.permissions)) != 0) {
            // A file system without POSIX permissions: the new file keeps what it was made with.
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(file, 0666 & ~mask) != 0) {
            // As above: the file keeps the permissions it was made with.
        }
    }
    return file;
}

bool keep_file(handle file) {
    if (unfinished_anonymous < 0 || fd(file) != unfinished_anonymous) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(unfinished_anonymous);
    if (::linkat(AT_FDCWD, self.c_str(), unfinished_folder, unfinished_leaf, AT_SYMLINK_FOLLOW) != 0)
        return false;
    unfinished_anonymous = -1;
    return true;
}

void forget_on_interrupt() {
    hold_interrupts(true);
    for (std::size_t i = 0; i < std::size(interrupts); ++i)
        if (interrupt_taken[i]) ::sigaction(interrupts[i], &interrupts_before[i], nullptr);
    char* leaf = unfinished_leaf;
    unfinished_leaf = nullptr;
    std::free(leaf);
    if (unfinished_folder >= 0) ::close(unfinished_folder);
    unfinished_folder = -1;
    unfinished_anonymous = -1;
    unfinished_full.clear();
    hold_interrupts(false);
}

bool sync_file(handle file) { return ::fsync(fd(file)) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    if (!is_unfinished(from)) return ::rename(from.c_str(), to.c_str()) == 0;
    // The output's folder is the new file's: the one held open.
    const std::string leaf = to.substr(folder_of(to).size());
    return ::renameat(unfinished_folder, unfinished_leaf, unfinished_folder, leaf.c_str()) == 0;
}

bool remove_file(const std::string& name) {
    if (is_unfinished(name)) return ::unlinkat(unfinished_folder, unfinished_leaf, 0) == 0;
    return ::unlink(name.c_str()) == 0;
}

std::string absolute_name(const char* name) {
    if (name[0] == '/') return name;
    char* folder = ::getcwd(nullptr, 0);
    if (!folder) return {};
    std::string full = folder;
    std::free(folder);
    if (full.empty() || full.back() != '/') full += '/';
    return full + name;
}

bool is_absolute_name(std::string_view name) { return !name.empty() && name[0] == '/'; }

bool list_folder(const char* folder, std::vector<std::string>& names) {
    DIR* listing = ::opendir(folder);
    if (!listing) return false;
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);  // a listing read to its end has nothing left to lose
    return true;
}

handle open_scratch_file() {
    char name[] = "/tmp/tunetools-list-XXXXXX";
    int file = ::mkstemp(name);
    if (file < 0) return no_handle;
    ::unlink(name);
    ::fcntl(file, F_SETFD, FD_CLOEXEC);
    return file;
}

#endif

}  // namespace textio::os
