// End-to-end tests: the built tunehdr run in a scratch folder, every byte checked.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_run::scratch_dir;
using files = std::map<std::string, std::string>;

// Runs the built program with `words` as its arguments and the scratch folder as its working
// directory, where the tests then look for mus_def.h.
tool_run::result tunehdr(const scratch_dir& dir, const std::vector<std::string>& words) {
    return tool_run::run(TUNEHDR_PROGRAM, words, dir.path());
}

// The open failure message, with CR LF on both sides of the name: open_error("list.ini") is
// "\r\nlist.ini open error\r\n".
std::string open_error(const std::string& name) { return "\r\n" + name + " open error\r\n"; }

// With no argument the program prints its usage line, exits with 1 and creates no file at all.
TEST(Tunehdr, UsageWithoutAWord) {
    scratch_dir dir;
    auto r = tunehdr(dir, {});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES("ex: tunehdr input_file<*.ini>\r\n", r.out);
    EXPECT_TRUE(dir.files().empty());
}

TEST(Tunehdr, WritesDefinesAndCopiesHeaderLines) {
    // A header line of 100 000 digits, so any fixed line buffer would show; like every header line
    // it goes out without its first byte.
    const std::string long_define = ";#define LONG " + std::string(100000, '1');
    struct {
        const char* what;
        std::string list;
        std::string header;
    } rows[] = {
        {"song entries and header lines in list order",
         "; songs\r\n;#define BANK 3\r\ns001=title,1\r\n[x]\r\ns120 se_jump,2\r\n",
         "#define BANK 3\r\n#define\tMUS_TITLE\t1\r\n#define\tSE_JUMP\t120\r\n"},
        {"an empty list", "", ""},
        {"song entry tested first", "s1define,1\n", "#define\tMUS_DEFINE\t1\r\n"},
        {"not a digit: a header line", "sxdefine X 1\n", "xdefine X 1\r\n"},
        {"upper-case S, short lines dropped", "S001=x,1\n;#def\ns\n", ""},
        {"a line without a comma", "s5=no comma\ns6\n", "#define\tMUS_NO COMMA\t5\r\n#define\tMUS_\t6\r\n"},
        {"a header line of 100 000 bytes", long_define + "\r\ns1=a,1\r\n",
         long_define.substr(1) + "\r\n#define\tMUS_A\t1\r\n"},
        {"the last header line without LF", ";#define X 1", "#define X 1"},
        {"CR dropped anywhere", "s0\r01=ti\rtle,1\r\n;\r#define X\r 1\r\n",
         "#define\tMUS_TITLE\t1\r\n#define X 1\r\n"},
        {"Ctrl-Z ends the list", "s1=a,1\r\n\x1as2=b,1\r\n", "#define\tMUS_A\t1\r\n"},
        {"NUL bytes kept", std::string(";#define \0X\ns1=a\0b,1\n", 21),
         std::string("#define \0X\r\n#define\tMUS_A\0B\t1\r\n", 31)},
        {"bytes 0x80 to 0xFF", "s1=\x83\x62\xe0\xff,1\n;#define J \"\x83\x62\"\n",
         "#define\tMUS_\x83\x42\xe0\xff\t1\r\n#define J \"\x83\x62\"\r\n"},
        {"numbers of any length", "s0000000000001234567890123=x,1\n",
         "#define\tMUS_X\t1234567890123\r\n"},
    };
    // Each list runs with a second word the program does not use; a run must exit 0, print
    // nothing, write exactly the expected header and leave the list byte for byte as it was.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.ini", r.list);
        auto result = tunehdr(dir, {"list.ini", "ignored"});
        EXPECT_EQ(0, result.status);
        EXPECT_BYTES("", result.out);
        EXPECT_BYTES(r.header, dir.read("mus_def.h"));
        EXPECT_BYTES(r.list, dir.read("list.ini"));
    }
}

// Every open failure exits with 1 and names the file that failed, whether it is the list or
// mus_def.h.
TEST(Tunehdr, OpenErrors) {
    struct {
        const char* what;
        std::string input;
        bool header_is_a_folder;
        std::string out;
    } rows[] = {
        {"missing list", "missing.ini", false, open_error("missing.ini")},
        {"list is a folder", "folder", false, open_error("folder")},
        {"empty name", "", false, open_error("")},
        {"mus_def.h is a folder", "list.ini", true, open_error("mus_def.h")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.ini", "s1=a,1\r\n");
        fs::create_directory(dir / "folder");
        // A folder named mus_def.h cannot be opened for writing; otherwise an old header stands
        // there, to show that a failed run does not empty it.
        if (r.header_is_a_folder) {
            fs::create_directory(dir / "mus_def.h");
        } else {
            dir.write("mus_def.h", "#define OLD 1\r\n");
        }
        files before = dir.files();
        auto result = tunehdr(dir, {r.input});
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(r.out, result.out);
        EXPECT_EQ(before, dir.files());  // an old header stays as it was
    }
}

TEST(Tunehdr, MissingListCreatesNoHeader) {
    scratch_dir dir;
    auto r = tunehdr(dir, {"missing.ini"});
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(dir.exists("mus_def.h"));
}

// One way of making the list and mus_def.h the same file: `prepare` builds the folder, `input` is
// the list name passed to the program.
struct refusal_row {
    const char* what;
    void (*prepare)(const scratch_dir&);
    const char* input;
};

// A refusal must exit with 1 and report mus_def.h as unopenable, with every file left as it was,
// so the list is never emptied by writing the header over it.
void expect_refusals(const std::vector<refusal_row>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        r.prepare(dir);
        files before = dir.files();
        auto result = tunehdr(dir, {r.input});
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(open_error("mus_def.h"), result.out);
        EXPECT_EQ(before, dir.files());
    }
}

// The list stored under the header's own name, so writing the header would overwrite the input.
void list_as_header(const scratch_dir& d) { d.write("mus_def.h", "s1=a,1\r\n"); }

// The same file reached by name, through a hard link, or by a path spelled another way; the _WIN32
// rows use spellings that system resolves to the same file: other letter case, a trailing dot, a
// backslash.
TEST(Tunehdr, RefusesAListThatIsTheHeader) {
    expect_refusals({
        {"by name", list_as_header, "mus_def.h"},
        {"by a hard link",
         [](const scratch_dir& d) {
             d.write("list.ini", "s1=a,1\r\n");
             fs::create_hard_link(d / "list.ini", d / "mus_def.h");
         },
         "list.ini"},
        {"from ./", list_as_header, "./mus_def.h"},
#ifdef _WIN32
        {"in other letters", list_as_header, "MUS_DEF.H"},
        {"with a trailing dot", list_as_header, "mus_def.h."},
        {"from .\\ with a backslash", list_as_header, ".\\mus_def.h"},
#endif
    });
}

// Skipped, with the reason given, when the scratch folder cannot hold symbolic links.
TEST(Tunehdr, RefusesAListThatIsTheHeaderThroughASymbolicLink) {
    scratch_dir probe;
    std::string why;
    if (!tool_run::can_make_symbolic_links(probe.path(), why)) GTEST_SKIP() << why;
    expect_refusals({
        {"by a symbolic link",
         [](const scratch_dir& d) {
             d.write("list.ini", "s1=a,1\r\n");
             fs::create_symlink("list.ini", d / "mus_def.h");
         },
         "list.ini"},
    });
}

TEST(Tunehdr, AFullDiskShowsInTheExitStatus) {
    // mus_def.h always goes to the current folder: only a symbolic link leads it to a full device.
    const std::optional<std::string> full = tool_run::full_device();
    if (!full) GTEST_SKIP() << "this system has no device that refuses writes like a full disk";
    scratch_dir dir;
    std::string why;
    if (!tool_run::can_make_symbolic_links(dir.path(), why)) GTEST_SKIP() << why;
    dir.write("list.ini", "s1=a,1\r\n");
    // The header is a link to the device, so the failure comes at writing rather than opening: the
    // run must end with status 255 and the write error message, not the open error.
    fs::create_symlink(*full, dir / "mus_def.h");
    auto r = tunehdr(dir, {"list.ini"});
    EXPECT_EQ(255, r.status);
    EXPECT_BYTES("\r\nmus_def.h write error\r\n", r.out);
}

}  // namespace
