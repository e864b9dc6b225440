// End-to-end tests: the built tunelist run in a scratch folder, every byte checked.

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

// Every test runs the tool through this helper; the tests write "list.def" into the scratch folder
// and expect it to open, so relative names in the words and include lines resolve against that
// folder.
tool_run::result tunelist(const scratch_dir& dir, const std::vector<std::string>& words,
                          const std::optional<std::string>& input = {}) {
    return tool_run::run(TUNELIST_PROGRAM, words, dir.path(), input);
}

// The same map is later the baseline for expect_unchanged_but; std::map writes the files in name
// order, not in the order they are listed.
void write_all(const scratch_dir& dir, const files& all) {
    for (const auto& [name, bytes] : all) dir.write(name, bytes);
}

// Every file of the folder but `output` is as it was.
void expect_unchanged_but(const scratch_dir& dir, const files& before, const std::string& output) {
    files after = dir.files();
    after.erase(output);
    files expected = before;
    expected.erase(output);
    // The output is erased from both sides so that a replaced or absent output does not count; the
    // size check then catches any extra file the run left behind before the bytes are compared.
    ASSERT_EQ(expected.size(), after.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        EXPECT_BYTES(bytes, after[name]);
    }
}

// This is the expected standard output of a usage run: both message lines with each LF written as
// CR LF, so it matches only if the tool translates line ends on its output.
const std::string usage_text =
    "\r\ntunebank.ini\x82\xf0\x8a\xc7\x97\x9d\x82\xb7\x82\xe9\x82\xbd\x82\xdf\x82\xc9"
    "\x81\x69\x88\xc8\x89\xba\x97\xaa\x81\x6a\x82\xd5\x82\xeb\x82\xae\x82\xe7\x82\xde\r\n"
    "ex: tunelist input_file<*.def> output_file option\r\n";

// This is the shape of every open-error report: a blank line, then "<name> open error", both ended
// by CR LF; the name is used verbatim, so an empty name gives "\r\n open error\r\n".
std::string open_error(const std::string& name) { return "\r\n" + name + " open error\r\n"; }

TEST(Tunelist, UsageWithFewerThanTwoWords) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"list.def"}}) {
        scratch_dir dir;
        dir.write("list.def", "#include a.txt\r\n");
        auto r = tunelist(dir, words);
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(usage_text, r.out);
        // Only list.def remains, so a usage run creates no output file at all.
        EXPECT_EQ((files{{"list.def", "#include a.txt\r\n"}}), dir.files());
    }
}

// Two fragments, one of them included twice, the counter running across all of them; the
// definition list's own lines are copied as they stand.
const files assembly_inputs = {
    {"list.def",
     "; sample list\r\n#include a.txt\r\ns000=list line,1\r\n#include b.txt\r\n#include b.txt\r\n"},
    {"a.txt", "s*010=title,1\r\ns000=field,1\r\n"},
    {"b.txt", "s000=town,1\nS000=upper,1\n; b\n"},
};

TEST(Tunelist, AssemblesFragmentsWithAndWithoutRenumbering) {
    // a.txt's "s*010" sets the counter to 10 and loses its star, so the next song line gets 11;
    // b.txt's lowercase song lines then get 12 and 13 across both includes. Uppercase "S000" and
    // the list's own "s000" line stay as they are, and b.txt's bare LFs become CR LF.
    const std::string renumbered =
        "; sample list\r\n"
        "s010=title,1\r\ns011=field,1\r\n"
        "s000=list line,1\r\n"
        "s012=town,1\r\nS000=upper,1\r\n; b\r\n"
        "s013=town,1\r\nS000=upper,1\r\n; b\r\n";
    // Without a third word, no song number changes, but the marker line is still written without
    // its star.
    const std::string copied =
        "; sample list\r\n"
        "s010=title,1\r\ns000=field,1\r\n"  // the marker still loses its '*'
        "s000=list line,1\r\n"
        "s000=town,1\r\nS000=upper,1\r\n; b\r\n"
        "s000=town,1\r\nS000=upper,1\r\n; b\r\n";
    // Only the count of words matters: "renumber", an empty word, "0" and an extra fourth word all
    // switch renumbering on.
    struct {
        std::vector<std::string> words;
        std::string expected;
    } rows[] = {
        {{"list.def", "out.ini"}, copied},
        {{"list.def", "out.ini", "renumber"}, renumbered},
        {{"list.def", "out.ini", ""}, renumbered},  // any third word, even an empty one
        {{"list.def", "out.ini", "0", "more"}, renumbered},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words.size());
        scratch_dir dir;
        write_all(dir, assembly_inputs);
        auto result = tunelist(dir, r.words);
        EXPECT_EQ(0, result.status);
        // Standard output has one "include <name>" line per include line, in order, repeated for
        // duplicates.
        EXPECT_BYTES("include a.txt\r\ninclude b.txt\r\ninclude b.txt\r\n", result.out);
        EXPECT_BYTES(r.expected, dir.read("out.ini"));
        expect_unchanged_but(dir, assembly_inputs, "out.ini");
    }
}

// An existing output is replaced, not appended to; an empty list yields an empty output and prints
// nothing.
TEST(Tunelist, ReplacesAnExistingOutputAndCopiesAnEmptyList) {
    scratch_dir dir;
    dir.write("empty.def", "");
    dir.write("out.ini", "old contents\r\n");
    auto r = tunelist(dir, {"empty.def", "out.ini"});
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", dir.read("out.ini"));
}

TEST(Tunelist, OpenErrors) {
    struct {
        const char* what;
        files inputs;
        std::vector<std::string> folders;
        std::vector<std::string> words;
        std::string out;
    } rows[] = {
        {"missing list", {}, {}, {"missing.def", "out.ini"}, open_error("missing.def")},
        {"list is a folder", {}, {"dir.def"}, {"dir.def", "out.ini"}, open_error("dir.def")},
        {"empty list name", {}, {}, {"", "out.ini"}, open_error("")},
        {"output in a missing folder", {{"list.def", "x\r\n"}}, {}, {"list.def", "no/out.ini"},
         open_error("no/out.ini")},
        {"output is a folder", {{"list.def", "x\r\n"}}, {"out.ini"}, {"list.def", "out.ini"},
         open_error("out.ini")},
        // A fragment that fails publishes nothing, however much was written before it.
        {"missing fragment", {{"list.def", "before\r\n#include a.txt\r\n#include gone.txt\r\nafter\r\n"},
          {"a.txt", "s000=a,1\r\n"}},
         {}, {"list.def", "out.ini", "r"}, "include a.txt\r\n" + open_error("gone.txt")},
        {"include line ending at position 8", {{"list.def", "x\r\n#include\r\ny\r\n"}}, {},
         {"list.def", "out.ini"}, open_error("")},
        {"include line ending at position 9", {{"list.def", "#include "}}, {},
         {"list.def", "out.ini"}, open_error("")},
        {"fragment is a folder", {{"list.def", "#include sub\r\n"}}, {"sub"}, {"list.def", "out.ini"},
         open_error("sub")},
        {"fragment name holding a NUL byte",
         {{"list.def", std::string("#include a.txt\0.x\r\n", 19)}, {"a.txt", "s000=a,1\r\n"}}, {},
         {"list.def", "out.ini"}, open_error(std::string("a.txt\0.x", 8))},
    };
    // Some rows need explaining. "#include" at the end of a line, with or without a trailing
    // space, names an empty fragment and fails as open_error(""). A name holding a NUL is reported
    // whole, all 8 bytes, so it is not opened as the shorter "a.txt".
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        write_all(dir, r.inputs);
        // Folders are created under the names the run must open, so that opening a folder as a
        // file fails.
        for (const auto& folder : r.folders) fs::create_directory(dir / folder);
        auto result = tunelist(dir, r.words);
        EXPECT_EQ(1, result.status);
        EXPECT_BYTES(r.out, result.out);
        // Only when the output name was pre-created as a folder does it exist by design; in every
        // other row a failed run must leave no output, even after writing lines for earlier
        // fragments.
        if (r.words[1] != "out.ini" || r.folders.empty()) {
            EXPECT_FALSE(dir.exists(r.words[1]));
        }
        expect_unchanged_but(dir, r.inputs, "out.ini");  // and no other file made
    }
}

// Each row is one way of naming an input as the output; link is null when the row needs no link.
struct refusal_row {
    const char* what;
    const char* link;  // made before the run: a hard or symbolic link to `target`
    bool symbolic;
    const char* target;
    const char* output;  // "<short>": the short name that Windows gives the definition list
};

// Each row names an input as the output in its own way; the run is refused before any file
// changes.
void expect_refusals(const std::vector<refusal_row>& rows) {
    // Both fragments are inputs too, so naming either of them as the output must be refused like
    // naming the list.
    const files inputs = {
        {"list.def", "; list\r\n#include a.txt\r\n#include b.txt\r\n"},
        {"a.txt", "s000=a,1\r\n"},
        {"b.txt", "s000=b,1\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        write_all(dir, inputs);
        // The "sub" folder makes "sub/../b.txt" resolve to b.txt.
        fs::create_directory(dir / "sub");
        std::string list = "list.def";
        std::string output = r.output;
        // The list is renamed to a long name holding a space so that the system gives it a
        // separate short name. The ASSERT stops the row if the system gives none.
        if (output == "<short>") {
            // A short name is the system's to choose: give the list a long name and ask for it.
            list = "definition list.def";
            fs::rename(dir / "list.def", dir / list);
            output = tool_run::short_name(dir / list);
            ASSERT_NE("", output) << "no short name for " << list;
        }
        // The symbolic link's target is given relative to the link's own folder, while the hard
        // link needs a path to an existing file.
        if (r.link && r.symbolic) fs::create_symlink(r.target, dir / r.link);
        if (r.link && !r.symbolic) fs::create_hard_link(dir / r.target, dir / r.link);
        // The snapshot is taken after the links are made, so the comparison below proves that the
        // refused run changed nothing, the links included.
        files before = dir.files();
        auto result = tunelist(dir, {list, output, "renumber"});
        EXPECT_EQ(1, result.status);
        // The report names the output exactly as it was given, for example the short name rather
        // than the long one.
        EXPECT_BYTES(open_error(output), result.out);
        EXPECT_EQ(before, dir.files());
    }
}

TEST(Tunelist, RefusesAnOutputThatIsAnInput) {
    expect_refusals({
        {"the list by its own name", nullptr, false, nullptr, "list.def"},
        {"the list by a hard link", "hard.ini", false, "list.def", "hard.ini"},
        {"a fragment by its own name", nullptr, false, nullptr, "b.txt"},
        {"a fragment by a hard link", "hard.ini", false, "b.txt", "hard.ini"},
        {"the list from ./", nullptr, false, nullptr, "./list.def"},
        {"a fragment through a folder and back", nullptr, false, nullptr, "sub/../b.txt"},
#ifdef _WIN32
        // Windows takes many spellings for one file.
        {"the list in other letters", nullptr, false, nullptr, "LIST.DEF"},
        {"a fragment from .\\ with a backslash", nullptr, false, nullptr, ".\\a.txt"},
        {"a fragment with a trailing dot", nullptr, false, nullptr, "b.txt."},
        {"a fragment with a trailing space", nullptr, false, nullptr, "b.txt "},
        {"the list by its short name", nullptr, false, nullptr, "<short>"},
#endif
    });
}

TEST(Tunelist, RefusesAnOutputThatIsAnInputThroughASymbolicLink) {
    scratch_dir probe;
    std::string why;
    // The test is skipped when this process cannot make symbolic links; the reason is passed on to
    // the skip message.
    if (!tool_run::can_make_symbolic_links(probe.path(), why)) GTEST_SKIP() << why;
    expect_refusals({
        {"the list by a symbolic link", "soft.ini", true, "list.def", "soft.ini"},
        {"a fragment by a symbolic link", "soft.ini", true, "a.txt", "soft.ini"},
    });
}

TEST(Tunelist, NeverReadsTheOutputAsAFragment) {
    // The output does not exist before the run, and is not made before the run succeeds.
    scratch_dir dir;
    // Naming the output as a fragment fails, because the output does not exist yet; the run then
    // fails and list.def stays the only file.
    dir.write("list.def", "first\r\n#include out.ini\r\nlast\r\n");
    auto r = tunelist(dir, {"list.def", "out.ini"});
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(open_error("out.ini"), r.out);
    EXPECT_EQ((files{{"list.def", "first\r\n#include out.ini\r\nlast\r\n"}}), dir.files());
}

TEST(Tunelist, ReadsTheListFromAPipe) {
    std::string why;
    // The test is skipped on systems without a name for standard input.
    if (!tool_run::has_standard_input_name(why)) GTEST_SKIP() << why;
    scratch_dir dir;
    dir.write("a.txt", "s000=a,1\r\n");
    // The list arrives through standard input with bare LF endings. The include line for a.txt is
    // printed before the run fails on out.ini, and nothing is published.
    auto r = tunelist(dir, {"/dev/stdin", "out.ini", "r"}, "x\n#include a.txt\n#include out.ini\n");
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES("include a.txt\r\n" + open_error("out.ini"), r.out);
    EXPECT_FALSE(dir.exists("out.ini"));

    // The same folder is reused. The counter starts at 0, so the two includes of a.txt give s001
    // and s002.
    r = tunelist(dir, {"/dev/stdin", "out.ini", "r"}, "#include a.txt\n#include a.txt\n");
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("s001=a,1\r\ns002=a,1\r\n", dir.read("out.ini"));
}

TEST(Tunelist, WriteErrorsShowInTheExitStatus) {
    const std::optional<std::string> full = tool_run::full_device();
    // These rows need a device that accepts opening but refuses writes.
    if (!full) GTEST_SKIP() << "this system has no device that refuses writes like a full disk";
    struct {
        const char* what;
        std::string list;
        std::string out;
        int status;
    } rows[] = {
        {"a full disk", "s000=x,1\r\n#include a.txt\r\n",
         "include a.txt\r\n\r\n" + *full + " write error\r\n", 255},
        {"a later missing fragment wins", "s000=x,1\r\n#include a.txt\r\n#include gone.txt\r\n",
         "include a.txt\r\n" + open_error("gone.txt"), 1},
        {"nothing to write", "", "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.def", r.list);
        dir.write("a.txt", "s000=a,1\r\n");
        // The output is the device itself. A full device gives status 255 and a "<device> write
        // error" report after the include line. A later missing fragment still yields status 1 and
        // the open error. An empty list writes nothing, so the run succeeds.
        auto result = tunelist(dir, {"list.def", *full, "r"});
        EXPECT_EQ(r.status, result.status);
        EXPECT_BYTES(r.out, result.out);
    }
}

TEST(Tunelist, FragmentNamesFollowTheSystemsRules) {
    // The include line's name goes to the system as it stands; what it then opens is the
    // system's affair.
    struct {
        const char* what;
        std::string name;
        // This says whether the system is expected to open the name as given; it decides between
        // the success checks and open_error.
        bool opens;
    } rows[] = {
        {"a wildcard is a name like any other", "*.txt", false},
        {"the same name", "a.txt", true},
        {"through a folder and back", "sub/../a.txt", true},
#ifdef _WIN32
        {"other letters", "A.TXT", true},
        {"a trailing dot", "a.txt.", true},
        {"a trailing space", "a.txt ", true},
        {"a device", "NUL", true},
#else
        {"other letters", "A.TXT", false},
        {"a trailing dot", "a.txt.", false},
        {"a trailing space", "a.txt ", false},
        {"a device", "/dev/null", true},
#endif
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        fs::create_directory(dir / "sub");
        dir.write("list.def", "#include " + r.name + "\r\nend\r\n");
        dir.write("a.txt", "s000=a,1\r\n");
        auto result = tunelist(dir, {"list.def", "out.ini", "r"});
        if (r.opens) {
            // A device reads as empty, so only the list's "end" line reaches the output.
            bool device = r.name == "NUL" || r.name == "/dev/null";
            EXPECT_EQ(0, result.status);
            EXPECT_BYTES("include " + r.name + "\r\n", result.out);
            EXPECT_BYTES(device ? "end\r\n" : "s001=a,1\r\nend\r\n", dir.read("out.ini"));
        } else {
            EXPECT_EQ(1, result.status);
            EXPECT_BYTES(open_error(r.name), result.out);
        }
    }
}

TEST(Tunelist, BytesAndLineEnds) {
    // Row notes: a CR is dropped wherever it stands and each LF is written as CR LF. Ctrl-Z ends
    // the file it appears in, so a fragment cut by it runs straight into the list's next line. NUL
    // bytes and bytes 0x80 to 0xFF pass through unchanged.
    struct {
        const char* what;
        std::string list;
        std::string fragment;  // a.txt
        // Renumbering overwrites the three bytes after 's' with the count. For example, with
        // "s*11" setting 11, "s12=x,1" becomes "s012x,1" and "sound" becomes "s013d". A line
        // shorter than four bytes gets the number appended: "s" becomes "s001".
        std::string expected;
    } rows[] = {
        {"CR dropped anywhere, LF written as CR LF", "a\rb\r\nc\n\r\nlast", "",
         "ab\r\nc\r\n\r\nlast"},
        {"Ctrl-Z ends the list", "x\r\ny\x1a#include a.txt\r\n", "s000=a,1\r\n", "x\r\ny"},
        {"Ctrl-Z ends a fragment", "#include a.txt\r\nafter\r\n", "s000=a,1\r\ns000=b\x1a,1\r\n",
         "s001=a,1\r\ns002=bafter\r\n"},
        {"NUL bytes kept, line end too", std::string("a\0b\r\n#include a.txt\r\n", 21),
         std::string("s000=\0,1\r\n\0\n", 12), std::string("a\0b\r\ns001=\0,1\r\n\0\r\n", 18)},
        {"bytes 0x80 to 0xFF kept", "\x80\xff\r\n#include a.txt\r\n", "s000=\x83\x62\x81\x40,1\n",
         "\x80\xff\r\ns001=\x83\x62\x81\x40,1\r\n"},
        {"a fragment's last line without LF", "#include a.txt\r\nnext\r\n", "s000=a,1",
         "s001=a,1next\r\n"},
        {"short lines keep their LF", "#include a.txt\r\n", "s\ns1\r\ns12\ns123\ns12",
         "s001\r\ns002\r\ns003\r\ns004\r\ns005"},
        {"marker without LF still loses its star", "#include a.txt\r\n", "s000=a,1\r\ns*5",
         "s001=a,1\r\ns5"},
        {"the field is fixed", "#include a.txt\r\n", "s*11\r\ns12=x,1\r\nsound\r\n",
         "s11\r\ns012x,1\r\ns013d\r\n"},
        {"numbers past 999 stay whole", "#include a.txt\r\n", "s*998\r\ns000=a,1\r\ns000=b,1\r\n",
         "s998\r\ns999=a,1\r\ns1000=b,1\r\n"},
        {"the counter saturates", "#include a.txt\r\n",
         "s*99999999999\r\ns000=a,1\r\ns*2147483646\r\ns000=b,1\r\ns000=c,1\r\n",
         "s99999999999\r\ns2147483647=a,1\r\ns2147483646\r\ns2147483647=b,1\r\ns2147483647=c,1\r\n"},
        {"fragment lines are never include lines", "#include a.txt\r\n", "#include b.txt\r\n",
         "#include b.txt\r\n"},
        {"list lines never renumbered", "s*5=x\r\ns000=y\r\n", "", "s*5=x\r\ns000=y\r\n"},
    };
    // Past 999 the number is written whole ("s1000=b,1"). The counter stops at 2147483647:
    // "s*99999999999" makes the next song 2147483647, and after "s*2147483646" both b and c get
    // 2147483647.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        dir.write("list.def", r.list);
        dir.write("a.txt", r.fragment);
        auto result = tunelist(dir, {"list.def", "out.ini", "r"});
        EXPECT_EQ(0, result.status);
        EXPECT_BYTES(r.expected, dir.read("out.ini"));
    }
}

TEST(Tunelist, LongLinesStayWhole) {
    // A line of 100 000 bytes whose later stretches start with 's' or hold "include" at the place
    // where a fixed-size piece would begin: it takes one song number and is never an include.
    std::string body;
    while (body.size() < 100000) body += "sinclude x";
#ifdef _WIN32
    // The ANSI file calls take at most 259 characters of path, the scratch folder's included.
    const std::size_t part = 90;
#else
    // The fragment path is "d/" plus two components of this length, 404 bytes here.
    const std::size_t part = 200;
#endif
    std::string name = "d/" + std::string(part, 'n') + "/" + std::string(part, 'm');
    scratch_dir dir;
    fs::create_directories(dir.path() / fs::path(name).parent_path());
    // Repeating "sinclude x" puts 's' and "include" at many offsets, so a reader working in
    // fixed-size pieces would see them at piece starts.
    dir.write(name, "s000=" + body + "\r\ns000=next,1\r\n");
    dir.write("list.def", "x" + body + "\r\n#include " + name + "\r\n");
    auto r = tunelist(dir, {"list.def", "out.ini", "r"});
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("include " + name + "\r\n", r.out);
    // The long fragment line gets exactly one number and is never taken as an include; the list's
    // long line is copied whole.
    EXPECT_BYTES("x" + body + "\r\ns001=" + body + "\r\ns002=next,1\r\n", dir.read("out.ini"));
}

}  // namespace
