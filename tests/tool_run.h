#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

// Helpers for tests that run the built programs for real: a scratch folder per test, the exact
// bytes of every file and of standard output, and hex dumps where bytes differ.
namespace tool_run {

struct result {
    int status = -1;   // exit status, or -1 when the program did not exit normally
    int signal = 0;    // the signal that ended it, where one did
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
};

// Runs `program` with `words` after its name, in folder `dir`. With `input`, standard input is a
// pipe fed with those bytes; otherwise it is empty. With `closed_streams`, the program starts
// with standard input, output and error closed, as some job runners start programs (POSIX
// systems only). On Windows the words reach the program as the usual command-line quoting gives
// them back, each word whole.
result run(const std::string& program, const std::vector<std::string>& words,
           const std::filesystem::path& dir, const std::optional<std::string>& input = {},
           bool closed_streams = false);

#ifndef _WIN32
// A program started with its standard input a pipe that stays open until finish(), so that a
// test can catch it halfway through its input.
class started {
public:
    started(const std::string& program, const std::vector<std::string>& words,
            const std::filesystem::path& dir);
    ~started();
    started(const started&) = delete;
    started& operator=(const started&) = delete;

    void feed(std::string_view bytes);
    void send(int signal_number);
    int pid() const { return pid_; }
    // Closes standard input and waits for the end.
    result finish();

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};
#endif

// The words that run `program` on this machine: the program, or for this build's programs built
// for another machine, the emulator and the program. Tests that start a tool through another
// program (a shell, prlimit, strace) start it with these words.
std::vector<std::string> program_words(const std::string& program);

// Whether this build's programs run under an emulator (qemu-user), where some behaviours of a
// real machine are not had: `why` says which.
bool emulated(std::string& why);

// A file name as the tools take it: bytes, which on Windows are in the ANSI code page.
std::filesystem::path native(std::string_view name);

// The ANSI code page on Windows; 0 elsewhere, where names are plain bytes.
unsigned ansi_code_page();

// A device that takes no byte (writes fail as on a full disk), by a name the tools can open:
// /dev/full where the system has it, the host's /dev/full through Wine's Z: drive; none on
// Windows itself.
std::optional<std::string> full_device();

// The name by which a program opens its standard input (/dev/stdin); none on Windows, and then
// `why` says so.
bool has_standard_input_name(std::string& why);

#ifdef _WIN32
// A file held open, without sharing, for as long as the object lives: as another program on
// Windows may hold a song list while a build runs.
class held_file {
public:
    explicit held_file(const std::filesystem::path& file);
    ~held_file();
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;

private:
    void* handle_;
};
#endif

// The short (8.3) name that Windows gives a file, in the tools' bytes; empty where there is none.
std::string short_name(const std::filesystem::path& file);

// Whether this system lets the tests make a symbolic link that a program can then open through;
// when not, `why` says so.
bool can_make_symbolic_links(const std::filesystem::path& dir, std::string& why);

// A fresh empty folder, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / native(name); }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Every regular file below the folder (by relative name, in the tools' bytes) with its bytes.
    std::map<std::string, std::string> files() const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);

// Sixteen bytes a row, in hex and as printable characters.
std::string hex_dump(std::string_view bytes);

// Equal bytes; otherwise both sides as hex dumps (around the first difference when large).
::testing::AssertionResult same_bytes(const char* expected_text, const char* actual_text,
                                      std::string_view expected, std::string_view actual);

}  // namespace tool_run

#define EXPECT_BYTES(expected, actual) EXPECT_PRED_FORMAT2(::tool_run::same_bytes, expected, actual)
