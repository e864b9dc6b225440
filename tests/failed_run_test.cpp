// Runs that fail, are interrupted or hit a limit of the system, end to end: each must end with
// its message and status and leave the old output exactly as it was, with no other file beside
// it. And the outputs that are written in place rather than replaced.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference.h"
#include "tests/tool_run.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using tool_run::scratch_dir;
using files = std::map<std::string, std::string>;

std::string open_error(const std::string& name) { return "\r\n" + name + " open error\r\n"; }

const std::string old_list = "s001=the last good list,1\r\n";
const std::string old_header = "#define\tMUS_LAST_GOOD\t1\r\n";

#ifndef _WIN32
std::string write_error(const std::string& name) { return "\r\n" + name + " write error\r\n"; }

// Whether process `pid` holds a file of `folder` open for writing, named or not yet named.
bool holds_open_in(int pid, const fs::path& folder) {
    const std::string inside = fs::canonical(folder).string() + "/";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(inside, 0) == 0) return true;
    }
    return false;
}

// Waits up to five seconds for process `pid` to hold a file of `folder` open: its new output, begun.
bool begins_output_in(int pid, const fs::path& folder) {
    for (int i = 0; i < 500; ++i) {
        if (holds_open_in(pid, folder)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A program of the system, where it has one.
std::optional<std::string> system_program(const char* name) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/"}) {
        std::string path = std::string(folder) + name;
        if (fs::exists(path)) return path;
    }
    return std::nullopt;
}
#endif

struct failing_row {
    const char* what;
    std::string program;               // TUNELIST_PROGRAM or TUNEHDR_PROGRAM
    files before;                      // the folder before the run, old output included
    std::vector<std::string> words;
    std::vector<std::string> wrapper;  // a program of the system that runs the tool, and its words;
                                       // "<dir>/" in them stands for the run's folder
    int status;
    std::string out;
};

// The run ends as the row says, writes nothing to standard error, and leaves every file as it
// was: the old output included, and no new file beside it.
void expect_failure(const failing_row& r) {
    SCOPED_TRACE(r.what);
    scratch_dir dir;
    for (const auto& [name, bytes] : r.before) dir.write(name, bytes);
    std::string program = r.program;
    std::vector<std::string> words = r.words;
    if (!r.wrapper.empty()) {
        program = r.wrapper.front();
        words.clear();
        for (auto word = r.wrapper.begin() + 1; word != r.wrapper.end(); ++word) {
            words.push_back(*word);
            if (words.back().rfind("<dir>/", 0) == 0)
                words.back().replace(0, 6, (dir.path() / "").string());
        }
        for (const auto& word : tool_run::program_words(r.program)) words.push_back(word);
        words.insert(words.end(), r.words.begin(), r.words.end());
    }
    auto result = tool_run::run(program, words, dir.path());
    EXPECT_EQ(r.status, result.status);
    EXPECT_BYTES(r.out, result.out);
    EXPECT_BYTES("", result.err);
    EXPECT_EQ(r.before, dir.files());
}

TEST(FailedRuns, LeaveTheOldOutput) {
    const std::string block(256 * 1024, 'x');
    expect_failure({"a fragment that cannot be opened", TUNELIST_PROGRAM,
                    {{"list.def", "x\r\n#include a.txt\r\n#include gone.txt\r\n"},
                     {"a.txt", "s000=a,1\r\n"},
                     {"out.ini", old_list}},
                    {"list.def", "out.ini", "r"}, {}, 1,
                    "include a.txt\r\n" + open_error("gone.txt")});
    expect_failure({"a song list that cannot be opened", TUNEHDR_PROGRAM,
                    {{"mus_def.h", old_header}}, {"gone.ini"}, {}, 1, open_error("gone.ini")});
}

#if !defined(_WIN32) && !defined(UNDER_ADDRESS_SANITIZER)
// A line longer than the memory a limit leaves, an endless one, and a fragment name too long for
// any system, run under prlimit.
void expect_memory_limits(const std::string& prlimit) {
    const std::string huge = "s000=" + std::string(100'000'000, 'n') + "\r\n";
    const std::string limit = "--as=" + std::to_string(64 * 1024 * 1024);
    expect_failure({"a memory limit and a huge fragment line", TUNELIST_PROGRAM,
                    {{"list.def", "#include big.txt\r\n"}, {"big.txt", huge}, {"out.ini", old_list}},
                    {"list.def", "out.ini", "r"}, {prlimit, limit}, 1,
                    "include big.txt\r\n" + open_error("big.txt")});
    expect_failure({"a memory limit and a huge song list line", TUNEHDR_PROGRAM,
                    {{"list.ini", huge}, {"mus_def.h", old_header}}, {"list.ini"},
                    {prlimit, limit}, 1, open_error("list.ini")});
    // An include line that fits, whose fragment name is longer than any system takes: refused
    // as it stands, never copied, and named as any fragment that cannot be opened.
    const std::string long_name(20'000'000, 'n');
    expect_failure({"a memory limit and a huge fragment name", TUNELIST_PROGRAM,
                    {{"list.def", "#include " + long_name + "\r\n"}, {"out.ini", old_list}},
                    {"list.def", "out.ini"}, {prlimit, limit}, 1, open_error(long_name)});
    expect_failure({"a memory limit and an endless line", TUNELIST_PROGRAM,
                    {{"out.ini", old_list}}, {"/dev/zero", "out.ini"}, {prlimit, limit}, 1,
                    open_error("/dev/zero")});
}
#endif

TEST(FailedRuns, AtTheLimitsOfTheSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "the limits are set with prlimit and faults injected with strace, which "
                    "Windows has not";
#else
    const std::optional<std::string> prlimit = system_program("prlimit");
    if (!prlimit) GTEST_SKIP() << "prlimit is not installed";
    // Far more than fits in the output under the file-size limit.
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "s000=a song entry of some length,1\r\n";
    expect_failure({"a file-size limit, tunelist", TUNELIST_PROGRAM,
                    {{"list.def", many}, {"out.ini", old_list}}, {"list.def", "out.ini"},
                    {*prlimit, "--fsize=8192"}, 255, write_error("out.ini")});
    expect_failure({"a file-size limit, tunehdr", TUNEHDR_PROGRAM,
                    {{"list.ini", many}, {"mus_def.h", old_header}}, {"list.ini"},
                    {*prlimit, "--fsize=8192"}, 255, write_error("mus_def.h")});
    std::string emulated;
#ifdef UNDER_ADDRESS_SANITIZER
    std::cout << "[ NOTE     ] memory limits not tried: AddressSanitizer needs more address "
                 "space than the limit leaves\n";
#else
    if (tool_run::emulated(emulated)) {
        std::cout << "[ NOTE     ] memory limits not tried: " << emulated
                  << ", which takes more address space than the limit leaves\n";
    } else {
        expect_memory_limits(*prlimit);
    }
#endif
#ifdef UNDER_ADDRESS_SANITIZER
    std::cout << "[ NOTE     ] read errors not tried: LeakSanitizer does not run under strace\n";
    return;
#endif
    const std::optional<std::string> strace = system_program("strace");
    if (!strace) {
        std::cout << "[ NOTE     ] read errors not tried: strace is not installed\n";
        return;
    }
    // The second read of the song list fails, after a whole block of it went well.
    scratch_dir where;
    const std::string list = (where / "list.ini").string();
    std::string entries;
    while (entries.size() < 600 * 1024) entries += "s001=title,1\r\n";
    auto probe = tool_run::run(*strace, {"-qq", "-o", "/dev/null", "true"}, where.path());
    if (probe.status != 0) {
        std::cout << "[ NOTE     ] read errors not tried: strace cannot trace here\n";
        return;
    }
    const std::vector<std::string> second_read_fails = {
        *strace, "-qq", "-o", "/dev/null", "-P", "<dir>/list.ini", "-e", "trace=read",
        "-e", "inject=read:error=EIO:when=2"};
    expect_failure({"a read error in the song list", TUNEHDR_PROGRAM,
                    {{"list.ini", entries}, {"mus_def.h", old_header}}, {"list.ini"},
                    second_read_fails, 1, open_error("list.ini")});
    expect_failure({"a read error in a fragment", TUNELIST_PROGRAM,
                    {{"def.def", "#include list.ini\r\n"}, {"list.ini", entries}, {"out.ini", old_list}},
                    {"def.def", "out.ini", "r"}, second_read_fails, 1,
                    "include list.ini\r\n" + open_error("list.ini")});
#endif
}

// A file that another program changes while a tool reads it (an editor saving it in place, a
// checkout) is no whole file: its size or time of change at the end differs from the open, and
// the run fails as for a read error, the old output kept. The tool's second read of the file is
// held back a while, and the file is cut short or grown meanwhile.
TEST(FailedRuns, AFileChangedWhileReadIsNoWholeFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a read is held back with strace, which Windows has not";
#else
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "LeakSanitizer does not run under strace";
#endif
    const std::optional<std::string> strace = system_program("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    std::string entries;
    while (entries.size() < 600 * 1024) entries += "s000=song_name_that_ends_here,1\r\n";
    struct row {
        const char* what;
        std::string program;
        files before;
        std::vector<std::string> words;
        const char* changed;  // the file changed during the run
        std::uintmax_t size;  // its size from then on
        std::string out;
    };
    const row rows[] = {
        {"a fragment cut short", TUNELIST_PROGRAM,
         {{"list.def", "#include a.txt\r\n; after\r\n"}, {"a.txt", entries}, {"out.ini", old_list}},
         {"list.def", "out.ini", "r"}, "a.txt", 100'000, "include a.txt\r\n" + open_error("a.txt")},
        {"a fragment grown", TUNELIST_PROGRAM,
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", entries}, {"out.ini", old_list}},
         {"list.def", "out.ini", "r"}, "a.txt", 900'000, "include a.txt\r\n" + open_error("a.txt")},
        {"a song list cut short", TUNEHDR_PROGRAM,
         {{"list.ini", entries}, {"mus_def.h", old_header}}, {"list.ini"}, "list.ini", 100'000,
         open_error("list.ini")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        for (const auto& [name, bytes] : r.before) dir.write(name, bytes);
        const fs::path changed = dir / r.changed;
        std::vector<std::string> words = {"-qq", "-o", "/dev/null", "-P", changed.string(),
                                          "-e", "trace=read", "-e",
                                          "inject=read:delay_enter=1500000:when=2"};
        for (const auto& word : tool_run::program_words(r.program)) words.push_back(word);
        words.insert(words.end(), r.words.begin(), r.words.end());
        std::thread editor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            fs::resize_file(changed, r.size);
        });
        auto result = tool_run::run(*strace, words, dir.path());
        editor.join();
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(r.out, result.out);
        // The old output as it was, and nothing beside it (the inputs are too big to show).
        const files now = dir.files();
        EXPECT_EQ(r.before.size(), now.size());
        for (const auto& [name, bytes] : r.before) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(now.count(name));
            if (name == r.changed) {
                EXPECT_EQ(r.size, now.at(name).size());
            } else {
                EXPECT_TRUE(bytes == now.at(name));
            }
        }
    }
#endif
}

TEST(FailedRuns, SmallFileSystems) {
#ifdef _WIN32
    GTEST_SKIP() << "a small file system is made with a tmpfs mount, which Windows has not";
#else
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "s000=a song entry of some length,1\r\n";
    // Both tools write into a small file system that holds their old outputs.
    struct {
        const char* what;
        const char* options;  // of the tmpfs mount
        std::string list;
        files more;           // further files in the small file system
        int status;
        std::string (*message)(const std::string& name);
    } rows[] = {
        // Too little room for the new output: a write error, at the latest when it is closed.
        {"a full disk", "size=64k", many, {}, 255, write_error},
        // The folder's permissions allow a new file, but the file system has room for no more
        // files (four: the folder itself, the two outputs and one more): the old output must not
        // be emptied and written in place instead. It stays, with an open error for it.
        {"a file system with no file left", "size=1m,nr_inodes=4", "s000=new,1\r\n",
         {{"small/other", ""}}, 1, open_error},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        fs::create_directory(dir / "small");
        const std::string small = (dir / "small").string();
        if (mount("tunetools-test", small.c_str(), "tmpfs", 0, r.options) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (that takes the superuser)";
        struct unmount_at_end {
            std::string folder;
            ~unmount_at_end() { umount(folder.c_str()); }
        } unmount{small};
        dir.write("list.def", r.list);
        dir.write("small/out.ini", old_list);
        dir.write("small/mus_def.h", old_header);
        for (const auto& [name, bytes] : r.more) dir.write(name, bytes);
        const files before = dir.files();

        auto list = tool_run::run(TUNELIST_PROGRAM, {"list.def", "small/out.ini"}, dir.path());
        EXPECT_EQ(r.status, list.status);
        EXPECT_BYTES(r.message("small/out.ini"), list.out);
        EXPECT_EQ(before, dir.files());

        auto header = tool_run::run(TUNEHDR_PROGRAM, {"../list.def"}, dir / "small");
        EXPECT_EQ(r.status, header.status);
        EXPECT_BYTES(r.message("mus_def.h"), header.out);
        EXPECT_EQ(before, dir.files());
    }
#endif
}

TEST(FailedRuns, Interrupted) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows programs get no SIGINT, SIGTERM or SIGHUP";
#else
    // Each tool reads its list from a pipe that is kept open, so that it is caught halfway, with
    // its new output begun; the signal must remove that, and end the tool as it would have.
    struct {
        const char* what;
        std::string program;
        std::vector<std::string> words;
        std::string output;
        std::string old;
    } runs[] = {
        {"tunelist", TUNELIST_PROGRAM, {"/dev/stdin", "out.ini", "r"}, "out.ini", old_list},
        {"tunehdr", TUNEHDR_PROGRAM, {"/dev/stdin"}, "mus_def.h", old_header},
    };
    for (const auto& run : runs) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(run.what) + " and signal " + std::to_string(signal_number));
            scratch_dir dir;
            dir.write(run.output, run.old);
            const files before = dir.files();
            tool_run::started tool(run.program, run.words, dir.path());
            tool.feed("s000=half a list,1\n");
            // Wait until the new output is there: a file of the folder that the tool holds open
            // (with no name yet, where the system makes such files).
            EXPECT_TRUE(begins_output_in(tool.pid(), dir.path())) << "no new output appeared";
            tool.send(signal_number);
            auto result = tool.finish();
            EXPECT_EQ(signal_number, result.signal);
            EXPECT_BYTES("", result.err);
            EXPECT_EQ(before, dir.files());
        }
    }
#endif
}

// A signal that was ignored when the tool started (nohup, a job in the background of a script)
// stays ignored: the run goes on and publishes its list.
TEST(FailedRuns, ASignalIgnoredAtStartStaysIgnored) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows programs get no SIGINT, SIGTERM or SIGHUP";
#else
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        scratch_dir dir;
        dir.write("out.ini", old_list);
        // The shell runs the words that run tunelist: "$0" and those after it up to "--".
        std::vector<std::string> words = {"-c", "trap '' " + std::to_string(signal_number) +
                                                    "; exec \"$0\" \"$@\" /dev/stdin out.ini r"};
        for (const auto& word : tool_run::program_words(TUNELIST_PROGRAM)) words.push_back(word);
        tool_run::started tool("/bin/sh", words, dir.path());
        tool.feed("s000=the first half,1\n");
        ASSERT_TRUE(begins_output_in(tool.pid(), dir.path()));
        tool.send(signal_number);
        tool.feed("s000=the second half,1\n");
        auto result = tool.finish();
        EXPECT_EQ(0, result.signal);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ((files{{"out.ini", "s000=the first half,1\r\ns000=the second half,1\r\n"}}),
                  dir.files());
    }
#endif
}

// A run killed where no handler can run (SIGKILL, as CI time-outs and cancelled builds end it)
// leaves nothing beside the output: the new file has no name until it is complete.
TEST(FailedRuns, AKilledRunLeavesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "these runs are killed with SIGKILL; Windows deletes the new file of a killed "
                    "run when its handle closes, which these tests do not drive";
#else
    scratch_dir dir;
    std::string list;
    for (int i = 0; i < 400; ++i) list += "#include a.txt\r\n";
    std::string fragment;
    while (fragment.size() < 64 * 1024) fragment += "s000=a song of the list,1\r\n";
    dir.write("list.def", list);
    dir.write("a.txt", fragment);
    dir.write("out.ini", old_list);
    const files before = dir.files();
    int killed = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::chdir(dir.path().c_str());
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(TUNELIST_PROGRAM, "tunelist", "list.def", "out.ini", "r", nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 20)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++killed;
        // Killed or done: the folder holds the inputs and one whole list, old or new.
        const files now = dir.files();
        ASSERT_EQ(before.size(), now.size()) << "round " << round << ": a file was left";
        const std::string& out = now.at("out.ini");
        EXPECT_TRUE(out == old_list || (out.size() > 400 * fragment.size() / 2 &&
                                        out.substr(out.size() - 2) == "\r\n"))
            << "round " << round;
    }
    std::cout << "[ NOTE     ] " << killed << " of 40 runs killed halfway\n";
    EXPECT_GT(killed, 0);
#endif
}

// Unfinished files that killed runs left where the system could not make them nameless (older
// versions, other systems) are removed by the next run of the same output, once their process is
// gone; one of a process that still runs stays.
TEST(FailedRuns, UnfinishedFilesOfEndedRunsAreRemoved) {
    scratch_dir dir;
#ifdef _WIN32
    const std::string gone = "4294967290";  // no process has this number
    const std::string running = std::to_string(::GetCurrentProcessId());
#else
    const std::string gone = tool_run::run("/bin/sh", {"-c", "echo $$"}, dir.path()).out.substr(
        0, tool_run::run("/bin/sh", {"-c", "echo $$"}, dir.path()).out.find('\n'));
    const std::string running = std::to_string(::getpid());
#endif
    dir.write("list.def", "s000=new,1\r\n");
    dir.write("out.ini", old_list);
    dir.write(".out.ini.tunetools-unfinished-" + gone + "-abcdef", "s000=half");
    dir.write(".out.ini.tunetools-unfinished-" + running + "-ghijkl", "s000=still written");
    dir.write(".other.ini.tunetools-unfinished-" + gone + "-mnopqr", "another output's");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"},
                     {"out.ini", "s000=new,1\r\n"},
                     {".out.ini.tunetools-unfinished-" + running + "-ghijkl", "s000=still written"},
                     {".other.ini.tunetools-unfinished-" + gone + "-mnopqr", "another output's"}}),
              dir.files());
}

// The output's folder moved away, or a link to it switched, while a run writes: the new list is
// put in place in the folder it was begun in, wherever that is now, and nothing is left behind.
TEST(FailedRuns, AFolderMovedDuringARun) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder that a program writes in cannot be moved on Windows";
#else
    struct {
        const char* what;
        const char* output;
        bool link;
    } rows[] = {{"the output's folder moved", "songs/out.ini", false},
                {"a link to the output's folder switched", "link/out.ini", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        fs::create_directory(dir / "songs");
        fs::create_directory(dir / "other");
        dir.write("songs/out.ini", old_list);
        dir.write("other/keep.txt", "kept");
        if (r.link) fs::create_directory_symlink("songs", dir / "link");
        tool_run::started tool(TUNELIST_PROGRAM, {"/dev/stdin", r.output}, dir.path());
        tool.feed("s000=a new list,1\n");
        ASSERT_TRUE(begins_output_in(tool.pid(), dir / "songs"));
        if (r.link) {
            fs::remove(dir / "link");
            fs::create_directory_symlink("other", dir / "link");
        } else {
            fs::rename(dir / "songs", dir / "moved");
        }
        auto result = tool.finish();
        EXPECT_EQ(0, result.status);
        files expected = {{"other/keep.txt", "kept"}};
        expected[r.link ? "songs/out.ini" : "moved/out.ini"] = "s000=a new list,1\r\n";
        EXPECT_EQ(expected, dir.files());
    }
#endif
}

TEST(FailedRuns, AListThroughAPipeNamingTheOutput) {
    std::string why;
    if (!tool_run::has_standard_input_name(why)) GTEST_SKIP() << why;
    // The output is a fragment of the list. Replaced, it is checked at the include line against
    // the output before the run; written in place (it has a second name), the list is read
    // whole and checked before the output is opened. Either way the fragment stays whole.
    struct {
        const char* what;
        bool second_name;
    } rows[] = {{"the output replaced", false}, {"the output written in place", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("a.txt", "s000=a,1\r\n");
        if (r.second_name) fs::create_hard_link(dir / "a.txt", dir / "b.txt");
        const files before = dir.files();
        auto result = tool_run::run(TUNELIST_PROGRAM, {"/dev/stdin", "a.txt", "r"}, dir.path(),
                                    "x\n#include a.txt\n");
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(open_error("a.txt"), result.out);
        EXPECT_EQ(before, dir.files());
    }
}

TEST(FailedRuns, ClosedStandardStreams) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows program has no numbered descriptors for a file to take";
#else
    // The progress messages must never land in the song list, however many there are.
    std::string list;
    for (int i = 0; i < 20000; ++i) list += "#include a.txt\r\n";
    const files fragments = {{"a.txt", "s000=a,1\r\n"}};
    scratch_dir dir;
    dir.write("list.def", list);
    dir.write("a.txt", "s000=a,1\r\n");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini", "r"}, dir.path(), {}, true);
    EXPECT_EQ(0, result.status);
    EXPECT_BYTES(reference::assembled(list, fragments, true).written, dir.read("out.ini"));
#endif
}

TEST(FailedRuns, TwoRunsAtOnceEachPublishAWholeList) {
    std::string one;
    std::string two;
    for (int i = 0; i < 40000; ++i) {
        one += "s000=first list,1\r\n";
        two += "s000=second list,2\r\n";
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        scratch_dir dir;
        dir.write("one.def", one);
        dir.write("two.def", two);
        dir.write("out.ini", old_list);
        tool_run::result first;
        tool_run::result second;
        std::thread other([&] { second = tool_run::run(TUNELIST_PROGRAM, {"two.def", "out.ini"}, dir.path()); });
        first = tool_run::run(TUNELIST_PROGRAM, {"one.def", "out.ini"}, dir.path());
        other.join();
        EXPECT_EQ(0, first.status);
        EXPECT_EQ(0, second.status);
        const std::string published = dir.read("out.ini");
        EXPECT_TRUE(published == one || published == two) << "neither list: " << published.size()
                                                          << " bytes";
        EXPECT_EQ(3u, dir.files().size());  // no unfinished file left
    }
}

// Outputs that a rename would change for their users are written in place.
TEST(OutputKinds, ADeviceAsFragmentAndOutput) {
#ifdef _WIN32
    const std::string null_device = "NUL";
#else
    const std::string null_device = "/dev/null";
#endif
    scratch_dir dir;
    dir.write("list.def", "x\r\n#include " + null_device + "\r\n");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", null_device, "r"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_BYTES("include " + null_device + "\r\n", result.out);
    EXPECT_EQ((files{{"list.def", "x\r\n#include " + null_device + "\r\n"}}), dir.files());
}

TEST(OutputKinds, AFileWithTwoNamesIsWrittenInPlace) {
    scratch_dir dir;
    dir.write("list.def", "s000=new,1\r\n");
    dir.write("out.ini", old_list);
    fs::create_hard_link(dir / "out.ini", dir / "other.ini");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"}, {"out.ini", "s000=new,1\r\n"},
                     {"other.ini", "s000=new,1\r\n"}}),
              dir.files());
    EXPECT_TRUE(fs::equivalent(dir / "out.ini", dir / "other.ini"));
}

TEST(OutputKinds, ASymbolicLinkKeepsItsPlaceAndTheTargetItsPermissions) {
    scratch_dir dir;
    std::string why;
    if (!tool_run::can_make_symbolic_links(dir.path(), why)) GTEST_SKIP() << why;
    fs::create_directory(dir / "real");
    dir.write("real/target.ini", old_list);
    fs::permissions(dir / "real/target.ini", fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read);
    fs::create_symlink("real/target.ini", dir / "out.ini");
    dir.write("list.def", "s000=new,1\r\n");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(fs::is_symlink(dir / "out.ini"));
    EXPECT_EQ(fs::path("real/target.ini"), fs::read_symlink(dir / "out.ini"));
    EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"}, {"real/target.ini", "s000=new,1\r\n"}}),
              dir.files());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(dir / "real/target.ini").permissions());
}

// A new output takes the old one's place with what users saw of it: its permission bits on POSIX
// systems, its hidden attribute on Windows.
TEST(OutputKinds, ANewOutputKeepsWhatUsersSawOfTheOld) {
    scratch_dir dir;
    dir.write("out.ini", old_list);
    dir.write("list.def", "s000=new,1\r\n");
#ifdef _WIN32
    const std::string out = (dir / "out.ini").string();
    if (!SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_HIDDEN) ||
        !(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_HIDDEN))
        GTEST_SKIP() << "this file system keeps no hidden attribute";
#else
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "out.ini", kept);
#endif
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_BYTES("s000=new,1\r\n", dir.read("out.ini"));
#ifdef _WIN32
    EXPECT_NE(0u, GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_HIDDEN);
#else
    EXPECT_EQ(kept, fs::status(dir / "out.ini").permissions());
#endif
}

TEST(OutputKinds, ASymbolicLinkThatLeadsNowhereIsWrittenInPlace) {
    scratch_dir dir;
    std::string why;
    if (!tool_run::can_make_symbolic_links(dir.path(), why)) GTEST_SKIP() << why;
    fs::create_symlink("made.ini", dir / "out.ini");
    dir.write("list.def", "s000=new,1\r\n");
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(fs::is_symlink(dir / "out.ini"));
    EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"}, {"made.ini", "s000=new,1\r\n"}}), dir.files());

    // The file made at the end of the link is the output, and never read as a fragment.
    fs::remove(dir / "made.ini");
    dir.write("list.def", "#include out.ini\r\n");
    result = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    EXPECT_EQ(1, result.status);
    EXPECT_BYTES(open_error("out.ini"), result.out);
    EXPECT_EQ((files{{"list.def", "#include out.ini\r\n"}, {"made.ini", ""}}), dir.files());
}

#ifndef _WIN32
// A command line that runs a tool without the superuser's rights, which pass every permission:
// as it stands, or as nobody when the test runs as the superuser. Empty when setpriv is missing.
std::optional<std::vector<std::string>> unprivileged(std::vector<std::string> command) {
    const std::vector<std::string> program = tool_run::program_words(command.front());
    command.erase(command.begin());
    command.insert(command.begin(), program.begin(), program.end());
    if (geteuid() != 0) return command;
    const std::optional<std::string> setpriv = system_program("setpriv");
    if (!setpriv) return std::nullopt;
    command.insert(command.begin(),
                   {*setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    return command;
}

tool_run::result run_command(const std::vector<std::string>& command, const fs::path& dir) {
    return tool_run::run(command.front(), {command.begin() + 1, command.end()}, dir);
}

// Lets every user into the folder and read what is in it.
void open_to_everyone(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}
#endif

TEST(OutputKinds, AFolderThatTakesNoNewFile) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions are a POSIX test here";
#else
    // The folder is read-only, the output in it writable: written in place.
    scratch_dir dir;
    fs::create_directory(dir / "ro");
    dir.write("list.def", "s000=new,1\r\n");
    dir.write("ro/out.ini", old_list);
    fs::permissions(dir / "ro/out.ini", fs::perms::all & ~fs::perms::others_exec &
                                            ~fs::perms::group_exec & ~fs::perms::owner_exec);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    open_to_everyone(dir.path());
    auto command = unprivileged({TUNELIST_PROGRAM, "list.def", "ro/out.ini"});
    if (!command) GTEST_SKIP() << "running as the superuser without setpriv to become nobody";
    auto result = run_command(*command, dir.path());
    fs::permissions(dir / "ro", fs::perms::owner_all);
    EXPECT_EQ(0, result.status);
    EXPECT_BYTES("", result.err);
    EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"}, {"ro/out.ini", "s000=new,1\r\n"}}), dir.files());
#endif
}

// The two tools and the old output of each, for the rows that run both.
struct tool_and_output {
    const char* what;
    std::string program;
    std::vector<std::string> words;
    std::string output;
    std::string old;
};
const tool_and_output both_tools[] = {
    {"tunelist", TUNELIST_PROGRAM, {"list.ini", "out.ini"}, "out.ini", old_list},
    {"tunehdr", TUNEHDR_PROGRAM, {"list.ini"}, "mus_def.h", old_header},
};

// In a shared folder with the sticky bit (/tmp), an output that another user owns but this one
// may write cannot be renamed over: it is written in place, as in a folder that takes no file.
TEST(OutputKinds, AnotherUsersOutputInAStickyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions are a POSIX test here";
#else
    scratch_dir dir;
    fs::create_directory(dir / "shared");
    dir.write("list.def", "s000=new,1\r\n");
    dir.write("shared/out.ini", old_list);
    fs::permissions(dir / "shared/out.ini", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write |
                                                fs::perms::others_read | fs::perms::others_write);
    fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
    open_to_everyone(dir.path());
    auto command = unprivileged({TUNELIST_PROGRAM, "list.def", "shared/out.ini"});
    if (!command) GTEST_SKIP() << "running as the superuser without setpriv to become nobody";
    if (::geteuid() != 0) GTEST_SKIP() << "the output must belong to another user: the superuser's";
    for (int run = 0; run < 2; ++run) {
        auto result = run_command(*command, dir.path());
        EXPECT_EQ(0, result.status);
        EXPECT_BYTES("", result.err);
        EXPECT_EQ((files{{"list.def", "s000=new,1\r\n"}, {"shared/out.ini", "s000=new,1\r\n"}}),
                  dir.files());
    }
#endif
}

// An output whose name is longer than its folder's file system takes is refused before anything
// is read or written: an open error, status 1.
TEST(OutputKinds, ANameTooLongForTheFileSystem) {
    scratch_dir dir;
    dir.write("list.def", "#include a.txt\r\n");
    dir.write("a.txt", "s000=a,1\r\n");
    const std::string name(300, 'n');
    auto result = tool_run::run(TUNELIST_PROGRAM, {"list.def", name}, dir.path());
    EXPECT_EQ(1, result.status);
    EXPECT_BYTES(open_error(name), result.out);
    EXPECT_EQ((files{{"list.def", "#include a.txt\r\n"}, {"a.txt", "s000=a,1\r\n"}}), dir.files());
}

TEST(OutputKinds, AnOutputHeldOpenWithoutSharingIsAWriteError) {
#ifndef _WIN32
    GTEST_SKIP() << "only Windows lets a program hold a file open without sharing it";
#else
    // The new output cannot take the old one's place: the old one stays, and nothing else.
    for (const auto& r : both_tools) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.ini", "s000=new,1\r\n");
        dir.write(r.output, r.old);
        const files before = dir.files();
        {
            tool_run::held_file held(dir / r.output);
            auto result = tool_run::run(r.program, r.words, dir.path());
            EXPECT_EQ(255, result.status);
            EXPECT_BYTES("\r\n" + r.output + " write error\r\n", result.out);
        }
        EXPECT_EQ(before, dir.files());
    }
#endif
}

TEST(OutputKinds, AReadOnlyOutputIsRefusedAndKept) {
    // The folder would take a new file, but the output itself is read-only: refused as an open
    // for writing refuses it, never replaced.
    for (const auto& r : both_tools) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.ini", "s000=new,1\r\n");
        dir.write(r.output, r.old);
        fs::permissions(dir / r.output, fs::perms::owner_write | fs::perms::group_write |
                                            fs::perms::others_write, fs::perm_options::remove);
        const files before = dir.files();
#ifdef _WIN32
        auto result = tool_run::run(r.program, r.words, dir.path());
#else
        std::vector<std::string> words = {r.program};
        words.insert(words.end(), r.words.begin(), r.words.end());
        fs::permissions(dir.path(), fs::perms::all);  // a folder that takes new files from anyone
        auto command = unprivileged(words);
        if (!command) GTEST_SKIP() << "running as the superuser without setpriv to become nobody";
        auto result = run_command(*command, dir.path());
#endif
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(open_error(r.output), result.out);
        EXPECT_EQ(before, dir.files());
        fs::permissions(dir / r.output, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
