/*
 * Starts the built programs as child processes for the tests and collects everything they write.
 * Standard input is fed from one thread and standard error drained on another while the calling
 * thread reads standard output, so a program that fills one pipe while the test waits on another
 * cannot stall both sides. On POSIX systems the child comes from fork and execvp, on Windows from
 * CreateProcessW with a command line quoted word by word. A scratch_dir takes a fresh folder name,
 * by process id and counter on Windows or from mkdtemp elsewhere, and removes the folder whole
 * when it goes. Files are read and written in binary, and same_bytes turns any difference into hex
 * dumps for EXPECT_BYTES.
 */
#include "tests/tool_run.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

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
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool_run {

// TARGET_EMULATOR is the emulator's words, one space between each.
std::vector<std::string> program_words(const std::string& program) {
    std::vector<std::string> words;
    std::string_view emulator = TARGET_EMULATOR;
    // Only programs whose path starts with TARGET_PROGRAMS get the emulator in front; any other
    // program, such as a shell or the compiler, runs as named.
    if (!emulator.empty() && program.rfind(TARGET_PROGRAMS, 0) == 0) {
        // Each space ends one word; for emulator words "a -b c" this yields "a" and "-b", and the
        // line below adds "c", before the program.
        for (std::size_t space; (space = emulator.find(' ')) != std::string_view::npos;
             emulator.remove_prefix(space + 1))
            words.emplace_back(emulator.substr(0, space));
        words.emplace_back(emulator);
    }
    words.push_back(program);
    return words;
}

bool emulated(std::string& why) {
    // `why` is filled in either way; only the return value says whether it applies.
    why = "the programs run under " + std::string(TARGET_EMULATOR);
    return !std::string_view(TARGET_EMULATOR).empty();
}

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::wstring wide(std::string_view bytes) {
    if (bytes.empty()) return {};
    // The first call, with no buffer, only measures how many wide characters the bytes become; the
    // second converts into a string of that size.
    int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// One word of a command line as the C runtime splits it again: quoted when it holds a space, a
// tab or a quote, or is empty; backslashes doubled only where a quote follows them.
void append_quoted(std::string& line, const std::string& word) {
    // An empty word must be quoted too, or it would vanish from the command line and the words
    // after it would shift.
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += word;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before an ordinary character stay as they are; before a quote they are
        // doubled and one more escapes the quote, so a\"b becomes a\\\"b.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

struct pipe_ends {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose `child_end` the started program inherits.
pipe_ends make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe_ends ends;
    if (!CreatePipe(&ends.read, &ends.write, &inherit, 0)) throw std::runtime_error("CreatePipe");
    // The parent's own end is made not inheritable, so the child holds only its end; a child
    // holding the write end of its own input pipe would never see end of file there.
    SetHandleInformation(child_reads ? ends.write : ends.read, HANDLE_FLAG_INHERIT, 0);
    return ends;
}

}  // namespace

fs::path native(std::string_view name) { return fs::path(wide(name)); }

unsigned ansi_code_page() { return GetACP(); }

std::optional<std::string> full_device() {
    // Wine's own export; Windows has no device that refuses writes.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) return std::string("Z:\\dev\\full");
    return std::nullopt;
}

result run(const std::string& program, const std::vector<std::string>& words, const fs::path& dir,
           const std::optional<std::string>& input, bool) {
    std::string line;
    append_quoted(line, program);
    for (const auto& w : words) {
        line += ' ';
        append_quoted(line, w);
    }
    pipe_ends in = make_pipe(true);
    pipe_ends out = make_pipe(false);
    pipe_ends err = make_pipe(false);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in.read;
    start.hStdOutput = out.write;
    start.hStdError = err.write;
    PROCESS_INFORMATION child{};
    std::wstring command = wide(line);
    std::wstring folder = dir.wstring();
    // bInheritHandles is TRUE so the child gets the three pipe ends; the command line goes in as a
    // writable buffer, since CreateProcessW may change it.
    BOOL started = CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, folder.c_str(), &start, &child);
    // The parent drops the child's ends at once, so that reads in the parent end when the child
    // has exited and closed its copies.
    CloseHandle(in.read);
    CloseHandle(out.write);
    CloseHandle(err.write);
    if (!started) {
        CloseHandle(in.write);
        CloseHandle(out.read);
        CloseHandle(err.read);
        throw std::runtime_error("cannot start " + program);
    }
    CloseHandle(child.hThread);
    // The feeder closes the write end even without input, so the program reads an empty standard
    // input; writes go in pieces of at most 64 KiB until all bytes are taken or a write fails.
    std::thread feeder([to = in.write, &input] {
        if (input) {
            const char* p = input->data();
            std::size_t left = input->size();
            DWORD done = 0;
            while (left > 0 &&
                   WriteFile(to, p, static_cast<DWORD>(left < 65536 ? left : 65536), &done, nullptr)) {
                p += done;
                left -= done;
            }
        }
        CloseHandle(to);
    });
    result r;
    // Standard error is read on its own thread so a program that writes much there cannot block
    // while the test waits on standard output.
    std::thread errors([from = err.read, &r] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) r.err.append(buffer, got);
        CloseHandle(from);
    });
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(out.read, buffer, sizeof buffer, &got, nullptr) && got > 0) r.out.append(buffer, got);
    CloseHandle(out.read);
    // Both threads have finished once the pipes are closed, before the exit code is asked for; the
    // signal field stays 0 on Windows.
    feeder.join();
    errors.join();
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    r.status = static_cast<int>(status);
    return r;
}

bool has_standard_input_name(std::string& why) {
    why = "Windows has no file name for standard input that a program can open";
    return false;
}

// Share mode 0 makes every other open of the file fail while this object lives.
held_file::held_file(const fs::path& file)
    : handle_(CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + file.string());
}

held_file::~held_file() { CloseHandle(handle_); }

std::string short_name(const fs::path& file) {
    wchar_t name[MAX_PATH];
    DWORD size = GetShortPathNameW(file.wstring().c_str(), name, MAX_PATH);
    // Zero means the call failed, and a size of MAX_PATH or more means the name did not fit; both
    // give an empty result.
    if (size == 0 || size >= MAX_PATH) return {};
    return narrow(fs::path(std::wstring(name, size)).filename().wstring());
}

scratch_dir::scratch_dir() {
    // The counter is shared by all scratch folders of the process; a name already taken makes
    // create_directory return false and the loop tries the next number.
    static std::atomic<unsigned> made{0};
    for (;;) {
        std::string leaf = "tunetools-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(made++);
        path_ = fs::temp_directory_path() / leaf;
        if (fs::create_directory(path_)) return;
    }
}

#else

fs::path native(std::string_view name) { return fs::path(name); }

unsigned ansi_code_page() { return 0; }

std::optional<std::string> full_device() {
    if (fs::exists("/dev/full")) return std::string("/dev/full");
    return std::nullopt;
}

namespace {

// Everything that comes through `fd` until its other end closes.
std::string read_all(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is tried again; zero means the other end closed, and any
        // other error also ends the loop.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // The descriptor is closed here, so callers must not close it again.
    close(fd);
    return bytes;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t done = write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        // A failed or empty write ends the loop, leaving the rest of the bytes unwritten.
        if (done <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

struct child {
    int pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

child start_child(const std::string& program, const std::vector<std::string>& words,
                  const fs::path& dir, bool closed_streams) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // In the child, the pipe ends become descriptors 0, 1 and 2 and every original is closed;
        // a kept copy of the input pipe's write end would keep the program's standard input from
        // ever ending.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Exit status 126 marks a folder the child could not enter, 127 a program it could not
        // start; the test sees them in result::status.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<std::string> all = program_words(program);
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        // The argv pointers point into `all`, which lives until execvp replaces the process.
        for (auto& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The streams are closed only after the pipes are set up, so the parent's reads still end
        // when the child exits.
        if (closed_streams) {
            close(0);
            close(1);
            close(2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent keeps only the write end of the input pipe and the read ends of the output pipes.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

// Reads the child's output and error to their ends, and waits for it.
result finish_child(child& c) {
    result r;
    std::thread errors([&] { r.err = read_all(c.err); });
    r.out = read_all(c.out);
    errors.join();
    int status = 0;
    // An interrupted wait is repeated until the child is reaped.
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gets status -1 and the signal number; one that exited normally
    // gets signal 0.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

}  // namespace

result run(const std::string& program, const std::vector<std::string>& words, const fs::path& dir,
           const std::optional<std::string>& input, bool closed_streams) {
    child c = start_child(program, words, dir, closed_streams);
    // Standard input is fed from its own thread, so a program that writes much before it reads
    // everything cannot stall the test.
    std::thread feeder([fd = c.in, &input] {
        if (input) write_all(fd, *input);
        close(fd);
    });
    // The child's output is read to its end before the feeder is joined, so a feeder blocked on a
    // full pipe is freed once the program reads on or exits.
    result r = finish_child(c);
    feeder.join();
    return r;
}

started::started(const std::string& program, const std::vector<std::string>& words,
                 const fs::path& dir) {
    child c = start_child(program, words, dir, false);
    pid_ = c.pid;
    in_ = c.in;
    out_ = c.out;
    // Standard error goes where standard output goes: these programs are meant to write nothing
    // there, and what they write shows up in the result.
    err_ = c.err;
}

started::~started() {
    // pid_ is positive only until finish() has run; otherwise the child is killed and reaped here
    // so no process outlives the test.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        finish();
    }
}

void started::feed(std::string_view bytes) { write_all(in_, bytes); }

void started::send(int signal_number) { kill(pid_, signal_number); }

result started::finish() {
    // Closing the input gives the program end of file; in_ and pid_ are cleared so a second
    // finish() or the destructor does not close or kill again.
    if (in_ >= 0) close(in_);
    in_ = -1;
    child c{pid_, -1, out_, err_};
    pid_ = -1;
    return finish_child(c);
}

bool has_standard_input_name(std::string&) { return true; }

std::string short_name(const fs::path&) { return {}; }

scratch_dir::scratch_dir() {
    // mkdtemp replaces the six X characters in place and makes the folder, failing rather than
    // reusing an existing one.
    std::string pattern = (fs::temp_directory_path() / "tunetools-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

#endif

bool can_make_symbolic_links(const fs::path& dir, std::string& why) {
    std::error_code failed;
    const fs::path target = dir / "symbolic-link-target";
    const fs::path link = dir / "symbolic-link-probe";
    write_file(target, "x");
    // The link holds a relative target, so it resolves within `dir` wherever the folder lies.
    fs::create_symlink("symbolic-link-target", link, failed);
    // Opening through the link is checked as well, since a link may be made and still not open.
    bool opens = !failed && std::ifstream(link).good();
    // Removal errors are ignored through `failed`; its value has already been read.
    fs::remove(link, failed);
    fs::remove(target, failed);
    if (!opens) why = "this system makes no symbolic link that a program can open through";
    return opens;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void scratch_dir::write(std::string_view name, std::string_view bytes) const {
    write_file(*this / name, bytes);
}

std::string scratch_dir::read(std::string_view name) const { return read_file(*this / name); }

bool scratch_dir::exists(std::string_view name) const {
    std::error_code ignored;
    // symlink_status counts a link whose target is gone as existing.
    return fs::exists(fs::symlink_status(*this / name, ignored));
}

std::map<std::string, std::string> scratch_dir::files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        // Links are skipped so that no file is listed twice, under its own name and through a
        // link.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
#ifdef _WIN32
        // generic_wstring gives forward slashes, so the keys read the same on Windows as
        // elsewhere.
        all[narrow(fs::relative(entry.path(), path_).generic_wstring())] = read_file(entry.path());
#else
        all[fs::relative(entry.path(), path_).string()] = read_file(entry.path());
#endif
    }
    return all;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    // Opening at the end lets tellg give the file's size; an empty file gives an empty string.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

void write_file(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write, so a failed open or a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string hex_dump(std::string_view bytes) {
    std::string dump;
    char cell[24];
    // Each row shows 16 bytes; for 20 bytes the second row, at offset 000010, has 4 byte cells and
    // 12 blank ones so the character column lines up.
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        std::snprintf(cell, sizeof cell, "%06zx", row);
        dump += cell;
        std::string shown;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                auto b = static_cast<unsigned char>(bytes[i]);
                std::snprintf(cell, sizeof cell, " %02x", b);
                dump += cell;
                shown += (b >= 0x20 && b < 0x7f) ? static_cast<char>(b) : '.';
            } else {
                dump += "   ";
            }
        }
        dump += "  |";
        dump += shown;
        dump += "|\n";
    }
    // The size closes every dump; empty bytes give only "(0 bytes)".
    dump += '(';
    dump += std::to_string(bytes.size());
    dump += " bytes)\n";
    return dump;
}

::testing::AssertionResult same_bytes(const char* expected_text, const char* actual_text,
                                      std::string_view expected, std::string_view actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    constexpr std::size_t shown_whole = 4096;
    // Up to 4096 bytes on each side, both are dumped whole.
    if (expected.size() <= shown_whole && actual.size() <= shown_whole) {
        return ::testing::AssertionFailure()
               << "bytes differ\n" << expected_text << ":\n" << hex_dump(expected) << actual_text
               << ":\n" << hex_dump(actual);
    }
    std::size_t first = 0;
    // When one side is a prefix of the other, `first` stops at the shorter size.
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        ++first;
    // The window starts up to 64 bytes before the difference, rounded down to a row of 16: first
    // 200 gives (200 - 64) / 16 * 16 = 128, and any first below 64 gives 0.
    std::size_t from = first < 64 ? 0 : (first - 64) / 16 * 16;
    auto window = [&](std::string_view bytes) {
        // Each side shows at most 160 bytes, ten rows; a side shorter than the window's start says
        // so instead.
        return bytes.size() <= from ? std::string("(ends before)\n") : hex_dump(bytes.substr(from, 160));
    };
    return ::testing::AssertionFailure()
           << "bytes differ first at offset " << first << " (sizes " << expected.size() << " and "
           << actual.size() << "); from offset " << from << ":\n"
           << expected_text << ":\n" << window(expected) << actual_text << ":\n" << window(actual);
}

}  // namespace tool_run
