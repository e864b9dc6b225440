// The operating system layer on POSIX systems (Linux, macOS and the BSDs): the calls of
// os_file.h through file descriptors. The build compiles it for those systems alone; on Windows
// it holds nothing, so that a tool that compiles every file finds no error here.

#ifndef _WIN32

#include "textio/os_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/unfinished_names.h"

namespace textio::os {

namespace {
int fd(handle file) { return static_cast<int>(file); }
}  // namespace

void prepare_process() {
    for (int standard = 0; standard <= 2; ++standard) {
        if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor, this one, as the lower ones are open by now.
        const int null = ::open("/dev/null", O_RDWR);
        bool in_place = null == standard;
        if (null >= 0 && !in_place) {
            in_place = ::dup2(null, standard) == standard;
            ::close(null);  // a descriptor of the null device: its close loses nothing
        }
        // A closed standard stream left as it is could become the output, and a message would
        // land in it: the run stops before it opens anything.
        if (!in_place) std::_Exit(1);
    }
    // Neither can fail: both are signals of every POSIX system, and may be ignored.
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
    // Neither can fail: a valid signal, its default action. The signal stays blocked while its
    // handler runs, so it ends the process as soon as this returns.
    ::sigaction(signal_number, &usual, nullptr);
    ::raise(signal_number);
}

// Interrupts wait while the file to remove changes, so that one never removes a file that is not
// this run's.
void hold_interrupts(bool hold) {
    sigset_t set;
    // None of these can fail with valid signals and a valid `how`.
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
        ::close(listed);  // a folder opened only to be listed: its close loses nothing
        return;
    }
    const std::string prefix = unfinished_prefix(leaf);
    std::vector<std::string> abandoned;
    while (const struct dirent* entry = ::readdir(listing)) {
        const unsigned long writer = writer_of(entry->d_name, prefix);
        if (writer != 0 && !process_alive(writer)) abandoned.emplace_back(entry->d_name);
    }
    ::closedir(listing);  // a listing read to its end has nothing left to lose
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
            // Neither call can fail: valid signals, a valid action.
            ::sigaction(interrupts[i], nullptr, &interrupts_before[i]);
            interrupt_taken[i] = interrupts_before[i].sa_handler != SIG_IGN;
            if (!interrupt_taken[i]) continue;
            struct sigaction remove {};
            remove.sa_handler = remove_unfinished;
            ::sigaction(interrupts[i], &remove, nullptr);
        }
        name = unfinished_full;
    } else {
        ::close(folder);  // a folder opened for a file that could not be made: nothing to lose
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
        mode_t mask = ::umask(0);  // umask cannot fail: it only reads the mask, and puts it back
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
    // Putting back an action that was in place cannot fail; nor can the folder's close lose
    // anything: it was opened only to name files in.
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
    // A scratch file that keeps its name works all the same, and is left to the clearing of
    // /tmp; one that a program this tool starts could inherit (it starts none) would too.
    ::unlink(name);
    ::fcntl(file, F_SETFD, FD_CLOEXEC);
    return file;
}

}  // namespace textio::os

#endif  // !_WIN32
