// End-to-end tests: the built tunecheck run in a scratch folder on small lists, every finding
// checked to the byte, with its file, line and column.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/reference.h"
#include "tests/tool_run.h"
#include "tunecheck/check_list.h"
#include "tunecheck/depfile.h"
#include "tunecheck/finding_codes.h"
#include "tunecheck/song_table.h"

namespace {

namespace fs = std::filesystem;
using tool_run::scratch_dir;
using files = std::map<std::string, std::string>;

// The findings as the tests state them, with LF line ends: standard error is a text stream,
// which Windows writes with CR LF.
std::string findings_of(const tool_run::result& r) {
    // Works on a copy of standard error, so the CR removal below touches only this text; elsewhere
    // than Windows the bytes come back unchanged, and a stray CR would still fail the comparison
    // there.
    std::string text = r.err;
#ifdef _WIN32
    // Removes every CR, not only those before a line feed, so "a.txt:1:1: error ... CR LF" ends in
    // a bare LF; an expected text that held a raw CR byte could therefore never match on Windows.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
#endif
    return text;
}

// Runs the built tunecheck with the given words in the scratch folder, so relative names on the
// command line and in include lines resolve there; the result carries standard output, standard
// error and the exit status.
tool_run::result tunecheck(const scratch_dir& dir, const std::vector<std::string>& words) {
    return tool_run::run(TUNECHECK_PROGRAM, words, dir.path());
}

// One case for run_rows: a label for the trace, the files to lay out, the command-line words, the
// whole expected standard error and the expected exit status.
struct row {
    const char* what;
    // Keyed by path relative to the scratch folder, and the path may hold folders, such as
    // "songs/bgm/field.txt"; run_rows also compares it with the folder's files after the run, so
    // it must list every file the row expects to find there.
    files inputs;
    std::vector<std::string> words;
    std::string findings;  // standard error
    // In these rows 0 means nothing worse than warnings, and 1 means an error was counted or
    // --werror made the warnings fail the run; CommandLine expects 2 for usage errors.
    int status;
};

// Each row gets its own scratch folder, so no file from one row reaches the next; every row makes
// the same four checks: standard error, status, empty standard output and an unchanged folder.
void run_rows(const std::vector<row>& rows) {
    for (const auto& r : rows) {
        // A failure inside this iteration names the row it came from.
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        for (const auto& [name, bytes] : r.inputs) {
            // Makes the file's folders first: for "songs/bgm/field.txt" this creates songs/bgm;
            // for a top-level name the parent is the scratch folder itself, which already exists,
            // and the call does nothing.
            fs::create_directories((dir / name).parent_path());
            dir.write(name, bytes);
        }
        // Rows with no inputs, such as the one naming missing.def, rely on the folder being empty
        // so that opening the definition list fails.
        auto result = tunecheck(dir, r.words);
        // Compares the whole expected text, summary line included, so the order of findings and
        // notes is checked as well as their wording and places.
        EXPECT_BYTES(r.findings, findings_of(result));
        EXPECT_EQ(r.status, result.status);
        // Findings and the summary go to standard error only; any byte on standard output fails
        // the row.
        EXPECT_BYTES("", result.out);
        // The folder must hold exactly the row's inputs afterwards: tunecheck in these runs
        // writes, changes and removes no file.
        EXPECT_EQ(r.inputs, dir.files());  // nothing written
    }
}

// Builds the last line tunecheck writes, singular only for exactly one: summary(1, 0) gives
// "tunecheck: 1 error, 0 warnings" and summary(2, 1) gives "tunecheck: 2 errors, 1 warning", each
// with a line feed; zero takes the plural.
std::string summary(int errors, int warnings) {
    return "tunecheck: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
}

// The mistakes that teams make, each with the place it was written.
TEST(Tunecheck, SaysWhereTheUsualMistakesAre) {
    // Columns are 1-based byte positions in the line as written: in "s000=se_hit 2,0,0" the space
    // after se_hit is byte 12, in "s000=cave theme,1" byte 10. With --renumber, "s*1=battle,1"
    // gives battle 1, field takes 2 and the second battle 3, hence "defined again, as 3 (first as
    // 1)"; after "s*200", se_jump is 200 and se_hit 201, hence '2 201'. In the last row the marker
    // sets 12, so x becomes 13, and the three digits written from position 1 cover the '=' of
    // "s12=x,1", giving "s013x,1".
    run_rows({
        {"a comma missing between the name and the next field",
         {{"list.def", "#include sfx.txt\r\n"}, {"sfx.txt", "s*200=se_jump,2,0,0\r\ns000=se_hit 2,0,0\r\n"}},
         {"--renumber", "list.def"},
         "sfx.txt:2:12: error: symbol 'SE_HIT 2' holds a space, and mus_def.h would define "
         "'SE_HIT' as '2 201' (is a comma missing?) [TC0203]\n" + summary(1, 0),
         1},
        {"two entries named battle",
         {{"list.def", "#include music.txt\r\n"},
          {"music.txt", "s*1=battle,1\r\ns000=field,1\r\ns000=battle,1\r\n"}},
         {"--renumber", "list.def"},
         "music.txt:3:6: error: symbol 'MUS_BATTLE' is defined again, as 3 (first as 1) [TC0205]\n"
         "music.txt:1:5: note: 'MUS_BATTLE' is first defined here, as 1\n" + summary(1, 0),
         1},
        {"a space in the name",
         {{"list.def", "#include cave.txt\r\n"}, {"cave.txt", "s000=cave theme,1\r\n"}},
         {"--renumber", "list.def"},
         "cave.txt:1:10: error: symbol 'MUS_CAVE THEME' holds a space, and mus_def.h would define "
         "'MUS_CAVE' as 'THEME 1' [TC0203]\n" + summary(1, 0),
         1},
        {"a capital S",
         {{"list.def", "#include boss.txt\r\n"}, {"boss.txt", "s000=field,1\r\nS000=boss,1\r\n"}},
         {"--renumber", "list.def"},
         "boss.txt:2:1: warning: song entry starts with a capital 'S', which mus_def.h leaves out "
         "and renumbering passes over [TC1104]\n" + summary(0, 1),
         0},
        {"an include line with a capital I",
         {{"list.def", "#include a.txt\r\n#Include extra.txt\r\n"}, {"a.txt", "s000=a,1\r\n"},
          {"extra.txt", "s000=extra,1\r\n"}},
         {"--renumber", "list.def"},
         "list.def:2:2: warning: '#Include' is not an include line: \"include\" must stand in "
         "lower "
         "case at positions 1 to 7, so this line is copied as it stands [TC1001]\n" + summary(0, 1),
         0},
        {"a fragment name with a typo",
         {{"list.def", "[tunebank]\r\n#include sfxx.txt\r\n"}, {"sfx.txt", "s000=a,1\r\n"}},
         {"list.def"},
         "list.def:2:10: error: cannot open fragment 'sfxx.txt', and tunelist stops here "
         "[TC0102]\n" +
             summary(1, 0),
         1},
        {"a symbol defined again with a number of more than nine digits",
         {{"list.def", "#include music.txt\r\n"},
          {"music.txt", "s001=battle,1\r\ns12345678901=battle,1\r\n"}},
         {"list.def"},
         "music.txt:2:14: error: symbol 'MUS_BATTLE' is defined again, as 12345678901 (first as 1) "
         "[TC0205]\n"
         "music.txt:1:6: note: 'MUS_BATTLE' is first defined here, as 1\n" + summary(1, 0),
         1},
        {"a name and a number met again in another fragment, each first met past its first line",
         {{"list.def", "#include a.txt\r\n#include b.txt\r\n"},
          {"a.txt", "s001=title,1\r\ns002=field,1\r\ns003=battle,1\r\n"},
          {"b.txt", "s004=cave,1\r\ns005=battle,1\r\ns0002=town,1\r\n"}},
         {"list.def"},
         "b.txt:2:6: error: symbol 'MUS_BATTLE' is defined again, as 5 (first as 3) [TC0205]\n"
         "a.txt:3:6: note: 'MUS_BATTLE' is first defined here, as 3\n"
         "b.txt:3:7: warning: symbols 'MUS_FIELD' and 'MUS_TOWN' have the same number, 2 [TC1107]\n"
         "a.txt:2:6: note: 'MUS_FIELD' has the number 2 here\n" + summary(1, 1),
         1},
        {"an entry written twice, the same, is no finding",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s001=a,1\r\ns002=b,1\r\ns001=a,1\r\n"}},
         {"list.def"},
         "",
         0},
        {"numbers of nine digits and more shared, after clean entries",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", "s001=a,1\r\ns002=b,1\r\ns123456789=c,1\r\ns0123456789=d,1\r\n"
                    "s12345678901=e,1\r\ns012345678901=f,1\r\n"}},
         {"list.def"},
         "a.txt:4:13: warning: symbols 'MUS_C' and 'MUS_D' have the same number, 123456789 [TC1107]\n"
         "a.txt:3:12: note: 'MUS_C' has the number 123456789 here\n"
         "a.txt:6:15: warning: symbols 'MUS_E' and 'MUS_F' have the same number, 12345678901 "
         "[TC1107]\n"
         "a.txt:5:14: note: 'MUS_E' has the number 12345678901 here\n" + summary(0, 2),
         0},
        {"a two-digit number with renumbering",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s*12=a,1\r\ns12=x,1\r\n"}},
         {"--renumber", "list.def"},
         "a.txt:2:1: warning: renumbering writes the song number over positions 1 to 3, which do "
         "not hold three digits: the line becomes 's013x,1' [TC1105]\n" + summary(0, 1),
         0},
    });
}

// Rows for the remaining finding codes; exit status 1 stands wherever the summary counts an error,
// and in the --werror row, where a single warning is enough.
TEST(Tunecheck, EveryOtherFinding) {
    // Worked places from the rows: "s000=,1" has no name at column 6, "s5" at column 3, just past
    // its number; in a quoted symbol a tab shows as \x09. Of the header lines, "; # define  X 1"
    // passes while "#defined Y" and "#define 1X" do not, each reported at column 2, where the copy
    // begins after the first byte. "#includes.txt" passes over position 8, so it names ".txt",
    // which the row provides so that only the warning remains.
    run_rows({
        {"a song entry without a comma",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s000=title\r\n"}},
         {"--renumber", "list.def"},
         "a.txt:1:6: error: song entry has no comma after its name, and the symbol 'MUS_TITLE' "
         "takes the rest of the line [TC0201]\n" + summary(1, 0),
         1},
        {"a song entry without a name",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s000=,1\r\ns5\r\n"}},
         {"list.def"},
         "a.txt:1:6: error: song entry has no name, and mus_def.h would define 'MUS_' [TC0202]\n"
         "a.txt:2:3: error: song entry has no name, and mus_def.h would define 'MUS_' [TC0202]\n" +
             summary(2, 0),
         1},
        {"punctuation, a tab and bytes from 0x80 in a name",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", "s001=cave-theme,1\r\ns002=a\tb,1\r\ns003=\x83\x7e,1\r\ns004=b`,1\r\n"}},
         {"list.def"},
         "a.txt:1:10: error: symbol 'MUS_CAVE-THEME' is not a C identifier: it holds '-' [TC0204]\n"
         "a.txt:2:7: error: symbol 'MUS_A\\x09B' holds a tab, and mus_def.h would define 'MUS_A' "
         "as 'B 2' [TC0203]\n"
         "a.txt:3:6: error: symbol 'MUS_\x83^' is not a C identifier: it holds the byte 0x83 "
         "[TC0204]\n"
         "a.txt:3:6: note: song names become C identifiers: ASCII letters, digits and '_' only\n"
         "a.txt:4:7: error: symbol 'MUS_B`' is not a C identifier: it holds '`' "
         "[TC0204]\n" + summary(4, 0),
         1},
        {"the same number for two symbols",
         {{"list.def", "#include a.txt\r\n#include b.txt\r\n"}, {"a.txt", "s007=title,1\r\n"},
          {"b.txt", "; effects\r\ns07=se_jump,2\r\n"}},
         {"list.def"},
         "b.txt:2:5: warning: symbols 'MUS_TITLE' and 'SE_JUMP' have the same number, 7 [TC1107]\n"
         "a.txt:1:6: note: 'MUS_TITLE' has the number 7 here\n" + summary(0, 1),
         0},
        {"the same symbol twice with the same number is no finding",
         {{"list.def", "s001=title,1\r\n#include a.txt\r\n"}, {"a.txt", "s001=TITLE,2\r\n"}},
         {"list.def"},
         "",
         0},
        {"header lines",
         {{"list.def", ";#define BANK 3\r\n; # define  X 1\r\n;#defined Y\r\nx define\r\n;#define 1X\r\n"}},
         {"list.def"},
         "list.def:3:2: error: header line's copy '#defined Y' is not a #define directive, and "
         "mus_def.h gets it as it stands [TC0206]\n"
         "list.def:4:2: error: header line's copy ' define' is not a #define directive, and "
         "mus_def.h gets it as it stands [TC0206]\n"
         "list.def:5:2: error: header line's copy '#define 1X' is not a #define directive, and "
         "mus_def.h gets it as it stands [TC0206]\n" + summary(3, 0),
         1},
        {"include lines that are not include lines",
         {{"list.def", "include a.txt\r\nInclude a.txt\r\n#INCLUDE a.txt\r\n#includes.txt\r\n"},
          {".txt", ""}},
         {"list.def"},
         "list.def:1:1: warning: \"include\" at the start of a line is not an include line (one "
         "character, such as '#', must come before it), so this line is copied as it stands "
         "[TC1002]\n"
         "list.def:2:1: warning: \"include\" at the start of a line is not an include line (one "
         "character, such as '#', must come before it), so this line is copied as it stands "
         "[TC1002]\n"
         "list.def:3:2: warning: '#INCLUDE' is not an include line: \"include\" must stand in "
         "lower "
         "case at positions 1 to 7, so this line is copied as it stands [TC1001]\n"
         "list.def:4:9: warning: position 8 holds 's', not a space, and is passed over: the "
         "fragment's name is '.txt' [TC1003]\n" + summary(0, 4),
         0},
        {"an include line without a name, and a folder for a fragment",
         {{"list.def", "#include\r\n#include \r\n#include songs\r\n"}, {"songs/a.txt", ""}},
         {"list.def"},
         "list.def:1:10: error: include line names no fragment, and tunelist stops here [TC0103]\n"
         "list.def:2:10: error: include line names no fragment, and tunelist stops here [TC0103]\n"
         "list.def:3:10: error: cannot open fragment 'songs', and tunelist stops here [TC0102]\n" +
             summary(3, 0),
         1},
        {"fragment names that Windows reads otherwise",
#ifdef _WIN32
         {{"list.def", "#include a.txt \r\n#include a.txt.\r\n"}, {"a.txt", ""}},
#else
         {{"list.def", "#include a.txt \r\n#include a.txt.\r\n"}, {"a.txt ", ""}, {"a.txt.", ""}},
#endif
         {"list.def"},
         "list.def:1:10: warning: fragment name 'a.txt ' ends in a space, which Windows drops (it "
         "opens 'a.txt') [TC1004]\n"
         "list.def:2:10: warning: fragment name 'a.txt.' ends in a dot, which Windows drops (it "
         "opens 'a.txt') [TC1004]\n" + summary(0, 2),
         0},
        {"markers and include lines where they do not work",
         {{"list.def", "s*5=intro,1\r\n#include a.txt\r\n"},
          {"a.txt", "S*7=title,1\r\n#include b.txt\r\n"}},
         {"list.def"},
         "list.def:1:1: warning: marker lines take effect only in fragments: this one is copied as "
         "it stands, and mus_def.h leaves it out [TC1101]\n"
         "a.txt:1:1: warning: 'S*' is not a marker: a marker starts with a lower-case 's*' "
         "[TC1102]\n"
         "a.txt:2:1: warning: include lines are expanded only in the definition list: this one is "
         "copied into the song list as it stands [TC1103]\n" + summary(0, 3),
         0},
        {"numbers past 999",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s*998=a,1\r\ns000=b,1\r\ns000=c,1\r\n"}},
         {"--renumber", "list.def"},
         "a.txt:3:1: warning: song number 1000 is past 999 and does not fit the three-digit "
         "field [TC1106]\n" +
             summary(0, 1),
         0},
        {"a fragment that ends without a line feed",
         {{"list.def", "#include a.txt\r\n#include b.txt\r\n"}, {"a.txt", "s001=a,1\r\ns002=b"},
          {"b.txt", ",1\r\ns003=c,1\r\n"}},
         {"list.def"},
         "a.txt:2: warning: this line has no line feed, so the next line of the song list runs on "
         "from it [TC1109]\n" + summary(0, 1),
         0},
        {"lines counted as tunelist reads them: a lone CR is dropped, Ctrl-Z ends the file",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", "; one\rstill one\r\ns001=x y,1\r\ns002=ok,1\x1as003=not read,1\r\n"}},
         {"list.def"},
         "a.txt:2:7: error: symbol 'MUS_X Y' holds a space, and mus_def.h would define 'MUS_X' as "
         "'Y 1' [TC0203]\n"
         "a.txt:3:10: error: a Ctrl-Z byte (0x1A) ends the file for tunelist and tunehdr: the line "
         "after it, from 's003=not read,1', is never read [TC0308]\n" + summary(2, 0),
         1},
        {"warnings under --werror",
         {{"list.def", "S001=a,1\r\n"}},
         {"--werror", "list.def"},
         "list.def:1:1: warning: song entry starts with a capital 'S', which mus_def.h leaves out "
         "and renumbering passes over [TC1104]\n" + summary(0, 1),
         1},
        {"a definition list that cannot be opened",
         {},
         {"missing.def"},
         "missing.def: error: cannot open the definition list [TC0101]\n" + summary(1, 0),
         1},
        {"a song list on its own",
         {{"tunebank.ini", "s001=a,1\r\ns002=b c,1\r\n;#define X 1\r\n"}},
         {"--song-list", "tunebank.ini"},
         "tunebank.ini:2:7: error: symbol 'MUS_B C' holds a space, and mus_def.h would define "
         "'MUS_B' as 'C 2' [TC0203]\n" + summary(1, 0),
         1},
    });
}

// Bytes as they stand, NUL bytes included.
template <std::size_t N>
std::string raw(const char (&bytes)[N]) {
    // N - 1 drops only the literal's closing NUL and keeps any inside it: raw("; \0\r\n") gives
    // five bytes, where a string built from the pointer alone would end at the first NUL.
    return std::string(bytes, N - 1);
}

// Song entries s0001 to s<count>, each with a name and a number of its own: a fragment that
// tunecheck finds nothing in, longer than a block of the tools' reading.
std::string many_songs(int count) {
    // Each line is at least 20 bytes ("s0001=song_1,1,2,3" with CR LF), so 5000 entries come to
    // about 114,000 bytes.
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // Pads to four digits: 7 gives "s0007=song_7,1,2,3"; from five digits on, the min keeps
        // the unsigned 4 - size at zero instead of wrapping to a huge count, so 12345 gives
        // "s12345".
        text += "s" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n + "=song_" + n +
                ",1,2,3\r\n";
    }
    return text;
}

// Text saved as UTF-16, as Notepad's "Unicode" saves it: little-endian with a byte order mark,
// or big-endian without one.
std::string utf16(std::string_view ascii, bool little_endian) {
    // Little-endian starts with the two mark bytes FF FE and puts each character before a NUL;
    // big-endian has no mark and puts the NUL first. Each char becomes one 16-bit unit, which
    // holds only for ASCII input: "s*" little-endian is FF FE, 's', NUL, '*', NUL.
    std::string bytes = little_endian ? "\xFF\xFE" : "";
    for (char c : ascii) {
        bytes += little_endian ? c : '\0';
        bytes += little_endian ? '\0' : c;
    }
    return bytes;
}

// What editors, spreadsheets, joined files and transfers leave in the files, which the tools'
// byte rules read otherwise than the writer meant: each is an error at the place it was written.
TEST(Tunecheck, WhatEditorsLeaveInTheFiles) {
    // The three bytes that the TC0301 messages name.
    const std::string bom = "\xEF\xBB\xBF";
    // In little-endian UTF-16 the closing CR LF leaves a single NUL byte after the last line feed,
    // which the tools take as a third line without a line feed: hence voice.txt:3 running on into
    // sfx.txt's marker. Big-endian more.txt ends on the line feed's own byte, so it has no such
    // line. TC0305 columns count the bytes before the entry: after a tab column 2, after two
    // spaces column 3; after a quote the entry's text keeps the closing quote. A Ctrl-Z followed
    // only by a line end gives no finding.
    run_rows({
        {"a fragment saved as UTF-8 with a byte order mark: its marker is no marker",
         {{"list.def", "#include music.txt\r\n#include voice.txt\r\n"},
          {"music.txt", "s*290=field,1\r\ns000=town,1\r\n"},
          {"voice.txt", bom + "s*400=vo_hero_00,3,0,0\r\ns000=vo_hero_01,3\r\n"}},
         {"--renumber", "list.def"},
         "voice.txt:1:1: error: file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
         "which tunelist and tunehdr read as part of its first line, so the marker "
         "'s*400=vo_hero_00,3,0,0' sets no song number, and its song is left out of mus_def.h: "
         "save it as UTF-8 without a byte order mark [TC0301]\n" + summary(1, 0),
         1},
        {"the definition list saved with a byte order mark: its header line is lost",
         {{"list.def", bom + ";#define BANK_MAX 4\r\n#include a.txt\r\n"}, {"a.txt", "s001=a,1\r\n"}},
         {"list.def"},
         "list.def:1:1: error: file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
         "which tunelist and tunehdr read as part of its first line, so the header line "
         "';#define BANK_MAX 4' is left out of mus_def.h: save it as UTF-8 without a byte order "
         "mark [TC0301]\n" + summary(1, 0),
         1},
        {"a byte order mark before a comment: the next edit of the first line would lose it",
         {{"list.def", bom + "; songs\r\n"}},
         {"list.def"},
         "list.def:1:1: error: file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
         "which tunelist and tunehdr read as part of its first line: save it as UTF-8 without a "
         "byte order mark [TC0301]\n" + summary(1, 0),
         1},
        {"fragments saved as UTF-16: the last line (a NUL) runs on into the next fragment's marker",
         {{"list.def", "#include voice.txt\r\n#include sfx.txt\r\n#include more.txt\r\n"},
          {"voice.txt", utf16("s*400=vo_hero_00,3\r\ns000=vo_hero_01,3\r\n", true)},
          {"sfx.txt", "s*200=se_sys_00,2\r\ns000=se_sys_01,2\r\n"},
          {"more.txt", utf16("s*500=se_a,3\r\n", false)}},
         {"--renumber", "list.def"},
         "voice.txt:1:1: error: file is saved as UTF-16 (\"Unicode\" in Notepad), and tunelist "
         "and tunehdr read bytes: every line holds NUL bytes, and no song entry, marker, include "
         "line or header line in it counts; save it as UTF-8 without a byte order mark, or as "
         "Shift_JIS [TC0302]\n"
         "voice.txt:3: error: this line has no line feed, so the next line of the song list runs "
         "on from it: the marker 's*200=se_sys_00,2' (sfx.txt:1) still sets the song number, but "
         "its song is left out of mus_def.h [TC0304]\n"
         "sfx.txt:1:1: note: this line runs on from the end of voice.txt:3 in the song list\n"
         "more.txt:1:1: error: file is saved as UTF-16 (\"Unicode\" in Notepad), and tunelist "
         "and tunehdr read bytes: every line holds NUL bytes, and no song entry, marker, include "
         "line or header line in it counts; save it as UTF-8 without a byte order mark, or as "
         "Shift_JIS [TC0302]\n" + summary(3, 0),
         1},
        {"a last line without a line feed swallows the next fragment's marker",
         {{"list.def", "#include music.txt\r\n#include sfx.txt\r\n"},
          {"music.txt", "s*001=title,1\r\ns000=victory,1,0,1"},
          {"sfx.txt", "s*200=se_sys_00,2\r\ns000=se_sys_01,2\r\n"}},
         {"--renumber", "list.def"},
         "music.txt:2: error: this line has no line feed, so the next line of the song list runs "
         "on from it: the marker 's*200=se_sys_00,2' (sfx.txt:1) still sets the song number, but "
         "its song is left out of mus_def.h [TC0304]\n"
         "sfx.txt:1:1: note: this line runs on from the end of music.txt:2 in the song list\n" +
             summary(1, 0),
         1},
        {"a last line without a line feed swallows a song entry, then a header line",
         {{"list.def", "#include a.txt\r\n#include b.txt\r\n;#define BANK 2\r\n"},
          {"a.txt", "s001=a,1"},
          {"b.txt", "s002=b,1"}},
         {"list.def"},
         "a.txt:1: error: this line has no line feed, so the next line of the song list runs on "
         "from it: the song entry 's002=b,1' (b.txt:1) is left out of mus_def.h [TC0304]\n"
         "b.txt:1:1: note: this line runs on from the end of a.txt:1 in the song list\n"
         "a.txt:1: error: this line has no line feed, so the next line of the song list runs on "
         "from it: the header line ';#define BANK 2' (list.def:3) is left out of mus_def.h "
         "[TC0304]\n"
         "list.def:3:1: note: this line runs on from the end of a.txt:1 in the song list\n" +
             summary(2, 0),
         1},
        {"a byte order mark inside a file, where files saved with one were joined",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s001=a,1\r\n" + bom + "s002=b,1\r\n"}},
         {"list.def"},
         "a.txt:2:4: error: the song entry 's002=b,1' is left out of mus_def.h: it stands after a "
         "byte order mark, and the tools look for it at the very start of the line [TC0305]\n" +
             summary(1, 0),
         1},
        {"lines indented, or quoted as a spreadsheet saves them; a comment may be anything",
         {{"list.def", "#include a.txt\r\n  #include b.txt\r\n\t \t;#define X 1\r\n"},
          {"a.txt", "\ts000=a,1\r\n  s*100=b,1\r\n\"s000=c,1\"\r\n; s000=comment\r\n"},
          {"b.txt", ""}},
         {"--renumber", "list.def"},
         "a.txt:1:2: error: the song entry 's000=a,1' is left out of mus_def.h: it stands after "
         "a tab, and the tools look for it at the very start of the line [TC0305]\n"
         "a.txt:2:3: error: the marker 's*100=b,1' sets no song number, and its song is left out "
         "of mus_def.h: it stands after 2 spaces, and the tools look for it at the very start of "
         "the line [TC0305]\n"
         "a.txt:3:2: error: the song entry 's000=c,1\"' is left out of mus_def.h: it stands after "
         "a quote, and the tools look for it at the very start of the line [TC0305]\n"
         "list.def:2:3: error: the include line '#include b.txt' includes nothing: it stands "
         "after 2 spaces, and the tools look for it at the very start of the line [TC0305]\n"
         "list.def:3:4: error: the header line ';#define X 1' is left out of mus_def.h: it stands "
         "after a tab and a space and more, and the tools look for it at the very start of the "
         "line [TC0305]\n" + summary(5, 0),
         1},
        {"a CR without a line feed joins a song entry to its line; in a comment it does no harm",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s001=a,1\rs002=b,1\r\n; one\rtwo\r\n"}},
         {"list.def"},
         "a.txt:1:9: error: a CR without a line feed ends no line for tunelist and tunehdr, so the "
         "song entry 's002=b,1' is left out of mus_def.h: it joins the line before it [TC0306]\n" +
             summary(1, 0),
         1},
        {"a CR without a line feed in the definition list loses an include line",
         {{"list.def", "#include a.txt\r\n; x\r#include b.txt\r\n"}, {"a.txt", ""}, {"b.txt", ""}},
         {"list.def"},
         "list.def:2:4: error: a CR without a line feed ends no line for tunelist and tunehdr, so "
         "the include line '#include b.txt' includes nothing: it joins the line before it "
         "[TC0306]\n" +
             summary(1, 0),
         1},
        {"lines that end in a CR alone, as classic Mac OS saved them",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", "s001=a,1\rs002=b,1\rs003=c,1\r"}},
         {"list.def"},
         "a.txt:1:9: error: lines of this file end in a CR alone (as classic Mac OS saved them), "
         "which tunelist and tunehdr drop, so its lines run together into one: save it with LF or "
         "CR LF line ends [TC0307]\n" + summary(1, 0),
         1},
        {"a Ctrl-Z at the very end, as old editors write it, hides nothing",
         {{"list.def", "#include a.txt\r\n\x1a"}, {"a.txt", "s001=a,1\r\n\x1a\r\n"}},
         {"list.def"},
         "",
         0},
        {"a Ctrl-Z in the definition list hides the include lines after it",
         {{"list.def", "#include a.txt\r\n\x1a\r\n#include b.txt\r\n#include c.txt\r\n"},
          {"a.txt", ""}},
         {"list.def"},
         "list.def:2:1: error: a Ctrl-Z byte (0x1A) ends the file for tunelist and tunehdr: 2 "
         "lines after it, from '#include b.txt', are never read [TC0308]\n" + summary(1, 0),
         1},
        {"NUL bytes: said once for the file, where the first stands",
         {{"list.def", "#include a.txt\r\n"}, {"a.txt", raw("; \0\r\ns001=b\0,1\r\n")}},
         {"list.def"},
         "a.txt:1:3: error: line holds a NUL byte, which no text editor writes: tunelist and "
         "tunehdr pass it on into the song list and mus_def.h as it stands (is the file damaged, "
         "or not text?) [TC0303]\n"
         "a.txt:2:7: error: symbol 'MUS_B\\x00' is not a C identifier: it holds the byte 0x00 "
         "[TC0204]\n" +
             summary(2, 0),
         1},
        {"a NUL byte among the song entries, far past the first block the tools read",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", many_songs(5000) + raw("s9999=last,1,\0\r\n")}},
         {"list.def"},
         "a.txt:5001:14: error: line holds a NUL byte, which no text editor writes: tunelist and "
         "tunehdr pass it on into the song list and mus_def.h as it stands (is the file damaged, "
         "or not text?) [TC0303]\n" +
             summary(1, 0),
         1},
        {"a song list on its own, saved with a byte order mark",
         {{"tunebank.ini", bom + "s001=a,1\r\n"}},
         {"--song-list", "tunebank.ini"},
         "tunebank.ini:1:1: error: file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
         "which tunelist and tunehdr read as part of its first line, so the song entry 's001=a,1' "
         "is left out of mus_def.h: save it as UTF-8 without a byte order mark "
         "[TC0301]\n" + summary(1, 0),
         1},
    });
}

// Names that open on one system and not on another. Each lane says what it sees: on Windows the
// name opens and the warning tells what Linux will do; on Linux it does not open.
TEST(Tunecheck, NamesThatWorkOnOneSystemOnly) {
    // Every row lays out the same fragment in a bgm folder and differs only in how list.def names
    // it.
    const files songs = {{"bgm/field.txt", "s001=field,1\r\n"}};
    // Copies the shared files and adds list.def holding the given include line, so each row starts
    // from the same folder.
    auto with = [&](const std::string& list) {
        files f = songs;
        f["list.def"] = list;
        return f;
    };
    // Both lanes give this warning; column 13 is the backslash in "#include bgm\field.txt", whose
    // name starts at 10, with "bgm" at 10 to 12.
    const std::string backslash =
        "list.def:1:13: warning: fragment name 'bgm\\field.txt' holds a backslash, which only "
        "Windows reads as a folder separator: write 'bgm/field.txt', which every system reads "
        "[TC1005]\n";
    // Where the backslash is no separator, 'bgm\field.txt' names a file that is not there, so the
    // warning is followed by TC0102 and status 1; the case row there gives TC0102 with a note
    // naming the disk's spelling, while on Windows both names open and only a warning is given.
    run_rows({
#ifdef _WIN32
        {"a backslash", with("#include bgm\\field.txt\r\n"), {"list.def"},
         backslash + summary(0, 1), 0},
        {"a case other than the disk's", with("#include BGM/Field.TXT\r\n"), {"list.def"},
         "list.def:1:10: warning: fragment name 'BGM/Field.TXT' differs in case from the file on "
         "disk, 'bgm/field.txt': it opens where case is ignored (Windows, macOS), and not where "
         "case counts (Linux) [TC1006]\n" + summary(0, 1),
         0},
#else
        {"a backslash", with("#include bgm\\field.txt\r\n"), {"list.def"},
         backslash +
             "list.def:1:10: error: cannot open fragment 'bgm\\field.txt', and tunelist stops "
             "here [TC0102]\n" +
             summary(1, 1),
         1},
        {"a case other than the disk's", with("#include BGM/Field.TXT\r\n"), {"list.def"},
         "list.def:1:10: error: cannot open fragment 'BGM/Field.TXT', and tunelist stops here "
         "[TC0102]\n"
         "list.def:1:10: note: found as 'bgm/field.txt', which differs in case: where case counts "
         "(Linux), a name must match the disk's letter for letter\n" + summary(1, 0),
         1},
#endif
    });
}

TEST(Tunecheck, AShiftJisNameHoldsNoBackslash) {
    // The katakana "so" is 83 5C: one character of the name, on every system.
    const unsigned code_page = tool_run::ansi_code_page();
    // Runs only where tool_run::ansi_code_page returns 932 or 0; any other value skips the test,
    // naming the code page found.
    if (code_page != 0 && code_page != 932)
        GTEST_SKIP() << "the ANSI code page is " << code_page << ", not 932 (Japanese)";
    scratch_dir dir;
    // The name's second byte has the value of a backslash; the include line and the file on disk
    // hold the same bytes, so only a split at that byte could keep the fragment from opening or
    // draw the backslash warning.
    dir.write("list.def", "#include \x83\x5C.txt\r\n");
    dir.write("\x83\x5C.txt", "s001=a,1\r\n");
    auto result = tunecheck(dir, {"list.def"});
    // No finding and status 0: neither TC1005 nor TC0102 is given for this name.
    EXPECT_BYTES("", findings_of(result));
    EXPECT_EQ(0, result.status);
}

// A finding says what the writer likely meant, in a note beside it.
TEST(Tunecheck, HintsForWhatTheWriterMeant) {
    // In the placeholder row, without --renumber each entry keeps its written number: title and
    // menu 1; field, town, cave and sea 0. Four of the six share 0, which gives one TC1108 at the
    // first of them (a.txt:2:6) in place of a TC1107 each; the 1 shared by title and menu still
    // gets its TC1107. Renumbered, the marker gives title 1 and field to sea take 2 to 5, so
    // nothing is shared. The first row runs from the scratch folder, one level above songs/, where
    // 'bgm/field.txt' does not resolve.
    run_rows({
        {"a fragment beside the definition list, checked from another folder",
         {{"songs/game.def", "#include bgm/field.txt\r\n"}, {"songs/bgm/field.txt", ""}},
         {"songs/game.def"},
         "songs/game.def:1:10: error: cannot open fragment 'bgm/field.txt', and tunelist stops "
         "here [TC0102]\n"
         "songs/game.def:1:10: note: names are taken from the folder tunelist runs in, not from "
         "the definition list's: found as 'songs/bgm/field.txt', so run tunelist in 'songs/' (with "
         "the CMake helpers, their WORKING_DIRECTORY)\n" + summary(1, 0),
         1},
        {"quotes, angle brackets and a second space belong to the name",
         {{"list.def", "#include \"a.txt\"\r\n#include <a.txt>\r\n#include  a.txt\r\n"},
          {"a.txt", ""}},
         {"list.def"},
         "list.def:1:10: error: cannot open fragment '\"a.txt\"', and tunelist stops here "
         "[TC0102]\n"
         "list.def:1:10: note: the quotes are part of the name as tunelist reads it: write "
         "'#include a.txt'\n"
         "list.def:2:10: error: cannot open fragment '<a.txt>', and tunelist stops here [TC0102]\n"
         "list.def:2:10: note: the angle brackets are part of the name as tunelist reads it: write "
         "'#include a.txt'\n"
         "list.def:3:10: error: cannot open fragment ' a.txt', and tunelist stops here [TC0102]\n"
         "list.def:3:10: note: the name starts one character after \"include\", so the second "
         "space is part of it: write '#include a.txt'\n" + summary(3, 0),
         1},
        {"most entries share a placeholder number: one finding in place of a warning each",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", "s*001=title,1\r\ns000=field,1\r\ns000=town,1\r\ns000=cave,1\r\ns000=sea,1\r\n"
                    "s001=menu,1\r\n"}},
         {"list.def"},
         "a.txt:6:6: warning: symbols 'MUS_TITLE' and 'MUS_MENU' have the same number, 1 [TC1107]\n"
         "a.txt:1:7: note: 'MUS_TITLE' has the number 1 here\n"
         "a.txt:2:6: warning: 4 of the 6 song entries have the number 0, as entries have before "
         "they are renumbered: did you mean --renumber (tunelist with its third word)? [TC1108]\n" +
             summary(0, 2),
         0},
        {"the same list renumbered",
         {{"list.def", "#include a.txt\r\n"},
          {"a.txt", "s*001=title,1\r\ns000=field,1\r\ns000=town,1\r\ns000=cave,1\r\ns000=sea,1\r\n"}},
         {"--renumber", "list.def"},
         "",
         0},
    });
}

// Runs each bundled list in the folder its build runs it from; each must give no finding and
// status 0.
TEST(Tunecheck, TheBundledExamplesAreClean) {
    // The examples are renumbered lists, as their builds assemble them.
    struct {
        const char* folder;
        const char* list;
    } rows[] = {{"", "examples/songs.def"}, {"/cmake-consumer/songs", "game.def"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list);
        // An empty folder means the parent of EXAMPLES_DIR, where "examples/songs.def" resolves;
        // otherwise the folder is appended as text, since it starts with '/', which as a path
        // operand would replace the base rather than join it.
        const fs::path folder = std::string(r.folder).empty()
                                    ? fs::path(EXAMPLES_DIR).parent_path()
                                    : fs::path(std::string(EXAMPLES_DIR) + r.folder);
        // Run directly rather than through tunecheck(), which needs a scratch_dir.
        auto result = tool_run::run(TUNECHECK_PROGRAM, {"--renumber", r.list}, folder);
        EXPECT_BYTES("", result.err);
        EXPECT_EQ(0, result.status);
    }
}

TEST(Tunecheck, CommandLine) {
    scratch_dir dir;
    // A list with one correct entry, so that the valid command lines below give no finding and
    // status 0.
    dir.write("list.def", "s001=a,1\r\n");
    // The full usage text, which every usage error repeats after its own line; --help must start
    // with it too.
    const std::string usage =
        "usage: tunecheck [--renumber] [--werror|--quiet] [--format=gcc|msvc] [--max-findings=N]\n"
        "                 [--sarif FILE [--sarif-base DIR]] [--depfile FILE --target NAME [--phony]\n"
        "                 [--depfile-for=make|cmake|ninja]] [--dependency-list FILE] LIST.def\n"
        "       tunecheck [--werror|--quiet] [--format=gcc|msvc] [--max-findings=N]\n"
        "                 [--sarif FILE [--sarif-base DIR]] [--depfile FILE --target NAME [--phony]\n"
        "                 [--depfile-for=make|cmake|ninja]] [--dependency-list FILE]\n"
        "                 --song-list SONGS.ini\n"
        "       tunecheck [--format=gcc|msvc] --publish NEW FILE [--stamp STAMP]\n"
        "       tunecheck --help | --version\n";
    struct {
        std::vector<std::string> words;
        std::string problem;
    } usage_errors[] = {
        {{}, "no definition list"},
        {{"--renumbr", "list.def"}, "unknown option --renumbr"},
        {{"-r", "list.def"}, "unknown option -r"},
        {{"list.def", "other.def"}, "more than one definition list"},
        {{"--depfile", "list.d", "list.def"}, "--depfile and --target go together"},
        {{"list.def", "--target"}, "--target needs a value"},
        {{"--song-list", "a.ini", "list.def"}, "a definition list or --song-list, not both"},
        {{"--renumber", "--song-list", "a.ini"}, "--renumber goes with a definition list"},
        {{"--werror=yes", "list.def"}, "--werror takes no value"},
        {{"--phony", "list.def"}, "--phony goes with --depfile"},
        {{""}, "an empty file name"},
        {{"--format=clang", "list.def"}, "--format is gcc or msvc, not clang"},
        {{"--depfile", "list.d", "--target", "", "list.def"}, "an empty target"},
        {{"--depfile=", "--target", "t", "list.def"}, "an empty file name"},
        {{"--dependency-list", "", "list.def"}, "an empty file name"},
        {{"--depfile-for=cmake", "list.def"}, "--depfile-for goes with --depfile"},
        {{"--depfile=l.d", "--target=t", "--depfile-for=msbuild", "list.def"},
         "--depfile-for is make, cmake or ninja, not msbuild"},
        {{"--werror", "--quiet", "list.def"}, "--werror or --quiet, not both"},
        {{"--stamp", "s", "list.def"}, "--stamp goes with --publish"},
        {{"--publish", "new.ini"}, "--publish needs the file to put NEW in the place of"},
        {{"--publish", "new.ini", "a.ini", "b.ini"}, "more than one file"},
        {{"--publish", "new.ini", "--renumber", "a.ini"},
         "--publish checks nothing: it takes --stamp and --format alone"},
        {{"--publish", "new.ini", "--song-list", "a.ini"},
         "--publish checks nothing: it takes --stamp and --format alone"},
        {{"--publish", "new.ini", "--sarif", "log.sarif", "a.ini"},
         "--publish checks nothing: it takes --stamp and --format alone"},
        {{"--max-findings=some", "list.def"}, "--max-findings is a number, not some"},
        {{"--max-findings=", "list.def"}, "--max-findings is a number, not "},
        {{"--sarif-base", "d", "list.def"}, "--sarif-base goes with --sarif"},
        {{"--sarif=", "list.def"}, "an empty file name"},
    };
    // Each usage error exits with 2, writes its problem after "tunecheck: " and then the usage,
    // with no summary line; the row with one empty word stands for an empty list name, and
    // "--max-findings=" quotes its empty value.
    for (const auto& r : usage_errors) {
        SCOPED_TRACE(r.problem);
        auto result = tunecheck(dir, r.words);
        EXPECT_EQ(2, result.status);
        EXPECT_BYTES("tunecheck: " + r.problem + "\n" + usage, findings_of(result));
    }
    // Options anywhere, values after '=', and "--" before a name that starts with "--".
    dir.write("--odd.def", "s001=a,1\r\n");
    // Three accepted forms: an option after the list's name, option values joined with '=', and
    // "--" ending the options.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"list.def", "--renumber"},
          std::vector<std::string>{"--depfile=list.d", "--target=out.ini", "list.def"},
          std::vector<std::string>{"--", "--odd.def"}}) {
        auto result = tunecheck(dir, words);
        // Printing the first word tells the three runs apart on failure.
        EXPECT_EQ(0, result.status) << words.front();
        EXPECT_BYTES("", result.err);
    }
    auto help = tunecheck(dir, {"--help"});
    EXPECT_EQ(0, help.status);
    // find returning 0 means the help text starts with the usage's first 20 characters, "usage:
    // tunecheck [--"; help goes to standard output with status 0, unlike a usage error.
    EXPECT_EQ(0u, help.out.find(usage.substr(0, 20)));
    auto version = tunecheck(dir, {"--version"});
    EXPECT_EQ(0, version.status);
    // Only the prefix is checked, so any version that starts "tunecheck 1." passes.
    EXPECT_EQ(0u, version.out.find("tunecheck 1."));
}

// The form of Visual Studio's Error List and MSBuild: the place in parentheses, the code after
// the kind; notes and the summary keep to lines that MSBuild takes for no error of their own.
TEST(Tunecheck, FindingsAsVisualStudioReadsThem) {
    // The msvc form turns "a.txt:2:6: error: ... [TC0205]" into "a.txt(2,6): error TC0205: ...", a
    // place with a line only into "a.txt(2)", and gives notes no code; the summary line stays as
    // in the other form. The second row spells the option as two words, "--format msvc".
    run_rows({
        {"a finding with a column, one with a line only, a note",
         {{"list.def", "#include a.txt\r\n#include b.txt\r\n"},
          {"a.txt", "s001=title,1\r\ns002=title,1"}, {"b.txt", "s003=se_hit 2,0\r\n"}},
         {"--format=msvc", "list.def"},
         "a.txt(2): error TC0304: this line has no line feed, so the next line of the song list "
         "runs on from it: the song entry 's003=se_hit 2,0' (b.txt:1) is left out of mus_def.h\n"
         "b.txt(1,1): note: this line runs on from the end of a.txt:2 in the song list\n"
         "a.txt(2,6): error TC0205: symbol 'MUS_TITLE' is defined again, as 2 (first as 1)\n"
         "a.txt(1,6): note: 'MUS_TITLE' is first defined here, as 1\n" +
             summary(2, 0),
         1},
        {"a file that cannot be opened, and a warning",
         {{"list.def", "S001=a,1\r\n#include missing.txt\r\n"}},
         {"--format", "msvc", "list.def"},
         "list.def(1,1): warning TC1104: song entry starts with a capital 'S', which mus_def.h "
         "leaves out and renumbering passes over\n"
         "list.def(2,10): error TC0102: cannot open fragment 'missing.txt', and tunelist stops "
         "here\n" + summary(1, 1),
         1},
        {"a definition list that cannot be opened",
         {},
         {"--format=msvc", "missing.def"},
         "missing.def: error TC0101: cannot open the definition list\n" + summary(1, 0),
         1},
    });
}

// A folder named list.d, made by its file list.d/keep, stands where the dependency file goes, so
// writing fails: TC0001 on its own line, no summary, status 1, and run_rows sees the folder
// unchanged.
TEST(Tunecheck, ADependencyFileThatCannotBeWrittenIsAnError) {
    run_rows({
        {"a folder in the dependency file's place",
         {{"list.def", "s001=a,1\r\n"}, {"list.d/keep", ""}},
         {"--depfile", "list.d", "--target", "out.ini", "list.def"},
         "tunecheck: error: cannot write the dependency file 'list.d' [TC0001]\n",
         1},
        {"the same, as Visual Studio reads it",
         {{"list.def", "s001=a,1\r\n"}, {"list.deps/keep", ""}},
         {"--format=msvc", "--dependency-list", "list.deps", "list.def"},
         "tunecheck: error TC0001: cannot write the dependency file 'list.deps'\n",
         1},
    });
}

// A dependency file never takes an input's place, by whatever name leads to the input: the
// definition list and the fragments stay as they were, and nothing is written.
TEST(Tunecheck, ADependencyFileThatIsAnInputIsRefused) {
    // Each row gives a name for the dependency file that leads to an input, either the input's own
    // name or a link made before the run.
    struct {
        const char* what;
        const char* written;  // the name given for the dependency file
        const char* input;    // the input it leads to
        const char* link;     // "hard" or "symbolic": `written` is made a link to `input`
    } rows[] = {
        {"the definition list by its own name", "list.def", "list.def", nullptr},
        {"a fragment by its own name", "a.txt", "a.txt", nullptr},
        {"a hard link to the definition list", "list.d", "list.def", "hard"},
        {"a symbolic link to a fragment", "list.d", "a.txt", "symbolic"},
    };
    // Both options that write a dependency file are tried for every row, each in a fresh folder.
    for (const auto& r : rows) {
        for (const char* option : {"--depfile", "--dependency-list"}) {
            SCOPED_TRACE(std::string(r.what) + ", " + option);
            scratch_dir dir;
            dir.write("list.def", "#include a.txt\r\n");
            dir.write("a.txt", "s001=a,1\r\n");
            // Making symbolic links can be refused, and tool_run::can_make_symbolic_links says
            // why; this row alone is reported as skipped and the loop goes on, where GTEST_SKIP
            // would end the whole test.
            if (r.link && std::string_view(r.link) == "symbolic") {
                std::string why;
                if (!tool_run::can_make_symbolic_links(dir.path(), why)) {
                    std::cout << "[ SKIPPED  ] " << r.what << ": " << why << "\n";
                    continue;
                }
                // The link's target is the relative name a.txt, which resolves from the link's own
                // folder, the scratch folder.
                fs::create_symlink(r.input, dir / r.written);
            } else if (r.link) {
                // list.d and list.def become two names of one file, with no name in common.
                fs::create_hard_link(dir / r.input, dir / r.written);
            }
            // Taken after the link is made, so the comparison below covers the links too.
            const files before = dir.files();
            std::vector<std::string> words = {option, r.written, "list.def"};
            // --depfile goes together with --target, so the words become "--depfile", the name,
            // "--target", "out.ini", "list.def"; --dependency-list needs no target.
            if (std::string_view(option) == "--depfile") words.insert(words.begin() + 2, {"--target", "out.ini"});
            auto result = tunecheck(dir, words);
            // The message names the input by its absolute path in the scratch folder, even where
            // the name given was a link's.
            EXPECT_BYTES("tunecheck: error: the dependency file '" + std::string(r.written) +
                             "' is an input, '" + (fs::absolute(dir.path()) / r.input).string() +
                             "': it is not written [TC0003]\n",
                         findings_of(result));
            EXPECT_EQ(1, result.status);
            // Nothing written, changed or removed: the input keeps its bytes and the links stay as
            // they were.
            EXPECT_EQ(before, dir.files());
        }
    }
}

// After --max-findings errors and warnings, one line counts the others; the notes of those not
// shown go with them, and the exit status and the last line count every one.
TEST(Tunecheck, ShowsAtMostTheFindingsAskedFor) {
    // A fragment included from the first line ahead of a capital-S entry on the second, so the
    // fragment's two errors come before the warning in reading order.
    const files list = {{"list.def", "#include a.txt\r\nS001=a,1\r\n"},
                        {"a.txt", "s001=title,1\r\ns002=title,2\r\ns003=b c,1\r\n"}};
    const std::string capital =
        "list.def:2:1: warning: song entry starts with a capital 'S', which mus_def.h leaves out "
        "and renumbering passes over [TC1104]\n";
    const std::string redefined =
        "a.txt:2:6: error: symbol 'MUS_TITLE' is defined again, as 2 (first as 1) [TC0205]\n"
        "a.txt:1:6: note: 'MUS_TITLE' is first defined here, as 1\n";
    const std::string space = "a.txt:3:7: error: symbol 'MUS_B C' holds a space, and mus_def.h "
                              "would define 'MUS_B' as 'C 3' [TC0203]\n";
    // Three findings in all, two errors and a warning. With one shown, the redefinition's note
    // goes out with it and a line counts the other two; in the third row the warning stands first,
    // so the redefinition and its note are both held back. Every summary still counts 2 errors and
    // 1 warning, and the status stays 1.
    run_rows({
        {"all of them", list, {"--renumber", "--max-findings=0", "list.def"},
         redefined + space + capital + summary(2, 1), 1},
        {"the first one", list, {"--renumber", "--max-findings", "1", "list.def"},
         redefined + "tunecheck: 2 more findings not shown (--max-findings=0 shows them all)\n" +
             summary(2, 1),
         1},
        {"the note of one not shown goes with it",
         {{"list.def", "S001=a,1\r\n#include a.txt\r\n"}, {"a.txt", list.at("a.txt")}},
         {"--renumber", "--max-findings=1", "list.def"},
         "list.def:1:1: warning: song entry starts with a capital 'S', which mus_def.h leaves out "
         "and renumbering passes over [TC1104]\n"
         "tunecheck: 2 more findings not shown (--max-findings=0 shows them all)\n" +
             summary(2, 1),
         1},
    });
    // Without errors, a warning not shown still counts under --werror.
    run_rows({
        {"a warning not shown", {{"list.def", "S001=a,1\r\nS002=b,2\r\n"}},
         {"--max-findings=1", "--werror", "list.def"},
         "list.def:1:1: warning: song entry starts with a capital 'S', which mus_def.h leaves out "
         "and renumbering passes over [TC1104]\n"
         "tunecheck: 1 more finding not shown (--max-findings=0 shows them all)\n" +
             summary(0, 2),
         1},
    });
}

// The codes' short descriptions (the rules of the SARIF log) are the manual page's table.
TEST(Tunecheck, EveryCodeIsDescribedAsTheManualSays) {
    // The manual page sits one level up from EXAMPLES_DIR, in man/.
    std::ifstream man(std::string(EXAMPLES_DIR) + "/../man/tunecheck.1");
    // Stops here if the page cannot be read, which would otherwise show up only as an empty table
    // unequal to the descriptions.
    ASSERT_TRUE(man.good());
    std::vector<std::string> table;
    // rfind from position 0 looks for the prefix only at the start, so this keeps the lines that
    // begin with ".It TC".
    for (std::string line; std::getline(man, line);)
        if (line.rfind(".It TC", 0) == 0) table.push_back(line);
    std::vector<std::string> described;
    // The descriptions are compared with the page's table element by element, so both must list
    // the codes in the same order.
    for (const auto& d : tunecheck::code_descriptions) {
        // The manual escapes the quotes that roff would take for its own.
        std::string text;
        // A quote is written \&" for roff, so a description holding "x" becomes \&"x\&".
        for (const char* c = d.text; *c; ++c) text += *c == '"' ? std::string("\\&\"") : std::string(1, *c);
        // Each row reads like ".It TC0203 Ta error Ta " followed by the text, the kind chosen by
        // tunecheck::is_error.
        described.push_back(".It " + tunecheck::code_id(d.code) + " Ta " +
                            (tunecheck::is_error(d.code) ? "error" : "warning") + " Ta " + text);
    }
    EXPECT_EQ(table, described);
}

// The table of song entries keeps each symbol and each number once, with what came with it
// first, through its growth; it tells apart keys that share a prefix, a length or a slot, numbers
// kept in the record and numbers kept as digits, and symbols longer than a block of its bytes.
TEST(SongTable, KeepsEachSymbolAndNumberOnceWithWhatCameFirst) {
    tunecheck::song_table table;
    // Enough entries that the table has to grow while records met earlier stay findable.
    const int songs = 20'000;
    // Over three MiB, so one symbol is longer than a block of the table's bytes; index 7 takes it,
    // with a 7 after it.
    const std::string long_name(3 * 1024 * 1024 + 5, 'L');
    // Symbols of under 8, 8 to 15, 16 to 32 and millions of bytes.
    auto symbol_of = [&](int i) {
        if (i == 7) return long_name + "7";
        if (i == 9) return std::string("MUS_9");
        // Odd i give "MUS_SONG_" and i, 10 to 14 bytes; even i give "MUS_A_LONGER_SONG_" and i, 19
        // to 23 bytes; index 9 stays at "MUS_9", 5 bytes.
        return (i % 2 ? "MUS_SONG_" : "MUS_A_LONGER_SONG_") + std::to_string(i);
    };
    // Numbers of one to nine digits are held as values, found in an array when small and
    // through the index when not; longer ones as their digits.
    auto number_of = [](int i) {
        // i divisible by 3 is itself (0 to 19,999), the next is 5,000,000 plus i, seven digits,
        // and the last is i with twelve zeros, 13 digits or more: 2 gives "2000000000000".
        // number_of(songs + i) therefore never equals a number from the first pass.
        if (i % 3 == 0) return std::to_string(i);
        if (i % 3 == 1) return std::to_string(5'000'000 + i);
        return std::to_string(i) + "000000000000";
    };
    for (int i = 0; i < songs; ++i) {
        // Every first-pass entry is new in both symbol and number, so neither pointer is set; the
        // fourth argument is kept as the record's line, which the second pass reads back.
        const auto known = table.meet(symbol_of(i), tunecheck::song_table::number_of(number_of(i)), 0, static_cast<std::uint32_t>(i), 1);
        ASSERT_EQ(nullptr, known.symbol_first) << i;
        ASSERT_EQ(nullptr, known.number_first) << i;
    }
    // Each symbol again with another number: the first number stays, and so does its place.
    for (int i = 0; i < songs; ++i) {
        // The same symbols with numbers never met: symbol_first points at the first record, and
        // number_first stays null.
        const auto known = table.meet(symbol_of(i), tunecheck::song_table::number_of(number_of(songs + i)), 0, 0, 2);
        ASSERT_NE(nullptr, known.symbol_first) << i;
        ASSERT_EQ(nullptr, known.number_first) << i;
        ASSERT_EQ(symbol_of(i), table.symbol(*known.symbol_first));
        // The record keeps the number it was first met with, and has_number below shows the new
        // one was not added to it.
        ASSERT_EQ(number_of(i), table.number(*known.symbol_first));
        ASSERT_TRUE(table.has_number(*known.symbol_first, number_of(i)));
        ASSERT_FALSE(table.has_number(*known.symbol_first, number_of(songs + i)));
        // The line stays i, though this pass gives 0.
        ASSERT_EQ(static_cast<std::uint32_t>(i), known.symbol_first->line);
    }
    // A number met again, with its own symbol and with another.
    EXPECT_EQ(0u, table.shared_numbers());
    // Symbol 5 with its own number again: the number's record now counts 2 entries, but only one
    // symbol.
    auto same = table.meet(symbol_of(5), tunecheck::song_table::number_of(number_of(5)), 0, 0, 3);
    ASSERT_NE(nullptr, same.number_first);
    EXPECT_EQ(symbol_of(5), table.symbol(*same.number_first));
    EXPECT_EQ(2u, same.number_first->entries());
    EXPECT_FALSE(same.number_first->other_symbols());
    // A new symbol on that number: 3 entries, another symbol, and one shared number in the table.
    auto other = table.meet("MUS_NEW", tunecheck::song_table::number_of(number_of(5)), 0, 9, 3);
    ASSERT_NE(nullptr, other.number_first);
    EXPECT_EQ(nullptr, other.symbol_first);
    EXPECT_EQ(3u, other.number_first->entries());
    EXPECT_TRUE(other.number_first->other_symbols());
    EXPECT_EQ(1u, table.shared_numbers());
    // MUS_NEW met again with "4": the symbol's record still gives the number it came with first,
    // number_of(5).
    auto again = table.meet("MUS_NEW", tunecheck::song_table::number_of("4"), 0, 10, 3);
    ASSERT_NE(nullptr, again.symbol_first);
    EXPECT_EQ(number_of(5), table.number(*again.symbol_first));

    // 39,999 reaches a number of the second pass, number_of(20,000 + 19,999), met with
    // symbol_of(19,999), hence the i - songs.
    for (int i : {0, 1, 2, 17, 18, 19, 7, 19'999, 39'999}) {
        const auto* first = table.find_number(number_of(i));
        ASSERT_NE(nullptr, first) << i;
        EXPECT_EQ(i < songs ? symbol_of(i) : symbol_of(i - songs), table.symbol(*first));
    }
    // 40,000 to 40,002 are past every number either pass met.
    for (int i : {40'000, 40'001, 40'002}) EXPECT_EQ(nullptr, table.find_number(number_of(i)));
    std::size_t numbers = 0;
    table.for_each_number([&](const tunecheck::song_table::record&) { ++numbers; });
    // 20,000 numbers from each pass plus "4" from MUS_NEW make 40,001; the meetings with
    // number_of(5) added none.
    EXPECT_EQ(static_cast<std::size_t>(2 * songs + 1), numbers);
    // "0" is number_of(0), already met, so only the symbol is new here.
    EXPECT_EQ(nullptr, table.meet("", tunecheck::song_table::number_of("0"), 0, 1, 1).symbol_first);  // an empty symbol is one too
}

// The short way for a song entry whose symbol and number are both new takes nearly every entry of
// a clean list, and leaves every other entry, untouched, to the long way.
TEST(SongTable, MeetsNewEntriesTheShortWayAndLeavesTheRestUntouched) {
    tunecheck::song_table table;
    const int songs = 50'000;
    // Two MiB at index 300, more than a block of the table's bytes holds.
    const std::string long_name(2 * 1024 * 1024, 'L');
    auto symbol_of = [&](int i) {
        if (i == 300) return long_name;  // more than a block of bytes holds
        // Odd i give "MUS_S" and i, even i the longer form, so both short and longer keys are met.
        return (i % 2 ? "MUS_S" : "MUS_A_LONGER_SONG_") + std::to_string(i);
    };
    int short_way = 0;
    for (int i = 0; i < songs; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        // meet_new takes the number as a value and reports whether it took the entry; when it
        // returns false the table is left as it was, and the same entry goes through meet, which
        // must then find it new.
        if (table.meet_new(symbol_of(i), n, 1, n, 5)) {
            ++short_way;
            continue;
        }
        // The number's digits are i in decimal, the same value meet_new was given.
        const auto known = table.meet(symbol_of(i), tunecheck::song_table::number_of(std::to_string(i)), 1, n, 5);
        ASSERT_EQ(nullptr, known.symbol_first) << i;
        ASSERT_EQ(nullptr, known.number_first) << i;
    }
    // More than 45,000 of the 50,000 must take the short way; which ones is not fixed, only that
    // the rest come out right.
    EXPECT_GT(short_way, songs * 9 / 10);
    // A symbol met again, a number met again, and a number past the array: the long way.
    EXPECT_FALSE(table.meet_new(symbol_of(7), 60'000, 1, 1, 1));
    EXPECT_FALSE(table.meet_new(long_name, 60'001, 1, 1, 1));
    EXPECT_FALSE(table.meet_new("MUS_NEW", 7, 1, 1, 1));
    EXPECT_FALSE(table.meet_new("MUS_NEW", 1u << 20, 1, 1, 1));
    // The refused calls added nothing: neither their numbers nor, below, MUS_NEW is in the table,
    // and no number became shared.
    EXPECT_EQ(nullptr, table.find_number("60000"));
    EXPECT_EQ(nullptr, table.find_number("1048576"));
    EXPECT_EQ(nullptr, table.meet("MUS_NEW", tunecheck::song_table::number_of("60002"), 1, 1, 1).symbol_first);
    EXPECT_EQ(0u, table.shared_numbers());
    // Whichever way they came, each entry's symbol, number and place are as they were met.
    for (int i : {0, 1, 299, 300, 301, 7, 49'999}) {
        const auto* first = table.find_number(std::to_string(i));
        ASSERT_NE(nullptr, first) << i;
        EXPECT_EQ(symbol_of(i), table.symbol(*first)) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(i), first->line);
        EXPECT_EQ(5u, first->column);
        EXPECT_EQ(1u, first->entries());
        // Meeting each entry again finds the very same record by its symbol and by its number.
        const auto again = table.meet(symbol_of(i), tunecheck::song_table::number_of(std::to_string(i)), 1, 0, 0);
        ASSERT_EQ(first, again.symbol_first) << i;
        ASSERT_EQ(first, again.number_first) << i;
    }
}

// The quick look's fingerprints say "met before" for every symbol and every number met before,
// and for nothing else, through the set's growth: numbers kept as bits (up to eight digits, the
// neighbours of a bit among them) and as mixes of their digits (nine or more), and symbols of
// every length.
TEST(SongFingerprints, SayWhatWasMetBeforeAndNothingElse) {
    tunecheck::song_fingerprints fingerprints;
    const std::uint32_t songs = 250'000;  // enough for the slots to grow four times over, then double
    // k = 3 gives "X3" and k = 7 "XX7"; every symbol holds k, so all are distinct.
    auto symbol_of = [](std::uint32_t k) {
        switch (k % 4) {
            case 0: return "MUS_" + std::to_string(k);                          // under 16 bytes
            case 1: return "MUS_FIELD_THEME_" + std::to_string(k);              // 16 to 24
            case 2: return "MUS_A_MUCH_LONGER_SONG_NAME_" + std::to_string(k);  // past 24
            default: return std::string(k % 3 + 1, 'X') + std::to_string(k);   // from 2 bytes
        }
    };
    // Each song's number is its own.
    auto number_of = [](std::uint32_t k) {
        switch (k % 4) {
            case 0: return std::to_string(k);                // bits side by side
            case 1: return std::to_string(99'999'999 - k);   // the last bits
            case 2: return std::to_string(100'000'000 + k);  // nine digits
            default: return std::to_string(k) + "0000000000";
        }
    };
    // Numbers of up to eight digits go in as values parsed with stoul, longer ones as their
    // digits; "0" for k = 0 goes in as the value 0.
    auto meet = [&](const std::string& symbol, const std::string& number) {
        return number.size() <= 8 ? fingerprints.meet(symbol, static_cast<std::uint32_t>(std::stoul(number)))
                                  : fingerprints.meet(symbol, std::string_view(number));
    };
    // meet is true only for a pair whose symbol and number are both new, as every first-pass pair
    // is.
    for (std::uint32_t k = 0; k < songs; ++k) ASSERT_TRUE(meet(symbol_of(k), number_of(k))) << k;
    for (std::uint32_t k = 0; k < songs; ++k) {
        // k followed by "1111111111" is a number never met, so false here comes from the symbol
        // alone.
        ASSERT_FALSE(meet(symbol_of(k), std::to_string(k) + "1111111111")) << k;  // the symbol again
        // A symbol never met, with a number met before: false comes from the number.
        ASSERT_FALSE(meet("MUS_NEW_" + std::to_string(k), number_of(k))) << k;     // the number again
    }
    // Neither MUS_NEW nor 1111111111 has been met; for k = 0 the line above met "01111111111",
    // eleven digits.
    EXPECT_TRUE(meet("MUS_NEW", "1111111111"));
    // MUS_NEW was met in the call above, so even a new number gives false.
    EXPECT_FALSE(meet("MUS_NEW", "2222222222"));
}

// tunecheck's walk of the definition list hands on the song list that tunelist writes, byte for
// byte, each line with the place it was written and where its bytes stand there.
class song_list_record : public tunecheck::song_list_reader {
public:
    // The song list rebuilt from the walk's lines, CR LF after each that has one.
    std::string text;
    // Each line whose bytes from its head on do not stand in its source line, as file, line and
    // content.
    std::vector<std::string> mismatches;
    // Filled by the test with the input files by name; a name missing from it reads as an empty
    // file.
    std::map<std::string, std::string> files;  // the files as the tools read them

    void line(const tunecheck::song_list_line& l) override {
        text += l.content;
        // tunelist ends each line with CR LF, so text can be compared with out.ini byte for byte.
        if (l.newline) text += "\r\n";
        // An empty line with no line feed adds nothing and has no bytes to trace back.
        if (l.content.empty() && !l.newline) return;
        // reference::as_read gives the file as the tools read it, so its lines are counted as the
        // walk counts them.
        const std::string read = reference::as_read(files[std::string(l.where.file)]);
        const auto lines = reference::lines_of(read);
        // where.line is 1-based; a line number outside the file gives an empty source, against
        // which only an empty tail can match.
        const std::string_view source =
            l.where.line >= 1 && l.where.line <= lines.size() ? lines[l.where.line - 1].content : "";
        // head and shift place the line's bytes in its source: content from byte head on must
        // equal the source line from byte head + shift, so head 5 and shift -1 compare content
        // from byte 5 with source from byte 4.
        const auto from = static_cast<std::ptrdiff_t>(l.head) + l.shift;
        // A start below zero or past the source's end counts as a mismatch before substr is
        // reached, which would throw past the end; a start equal to the size leaves an empty tail.
        if (from < 0 || static_cast<std::size_t>(from) > source.size() ||
            l.content.substr(l.head) != source.substr(static_cast<std::size_t>(from)))
            mismatches.push_back(std::string(l.where.file) + ":" + std::to_string(l.where.line) +
                                 ": " + std::string(l.content));
    }
    // The walk's end needs no action here.
    void end() override {}
};

TEST(Walk, GivesTheSongListThatTunelistWrites) {
    // Markers in a fragment and in the definition list, a three-digit field written as two, a
    // capital-S marker, a bare s, a last line without line feed, a lone CR, an LF-only line end
    // and a marker without a number.
    const files marked = {
        {"list.def", "; list\r\n#include a.txt\r\n#include b.txt\r\ns*5=copied,1\r\n"},
        {"a.txt", "s*100=se_a,2\r\ns000=se_b,2\r\ns12=short\r\nS*3=x\r\ns\r\n; end"},
        {"b.txt", "s000=c,1\r\n\rs000=d,1\ns*=e,1\r\n"}};
    // renumber chooses both tunelist's third word and the walk's renumbering.
    struct {
        const char* what;
        files inputs;
        bool renumber;
    } rows[] = {
        {"markers, renumbering, a field too short, a run-on line", marked, true},
        {"the same without renumbering", marked, false},
        {"CR-only line ends and a Ctrl-Z", {{"list.def", "#include a.txt\r\n"},
                                            {"a.txt", "s000=a,1\rs000=b,1\r\ns000=c\x1a,1\r\n"}},
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        for (const auto& [name, bytes] : r.inputs) dir.write(name, bytes);
        // tunelist takes the list and the output name, and "renumber" as an optional third word.
        std::vector<std::string> words = {"list.def", "out.ini"};
        if (r.renumber) words.push_back("renumber");
        // tunelist's out.ini is the reference the walk's text is compared with.
        ASSERT_EQ(0, tool_run::run(TUNELIST_PROGRAM, words, dir.path()).status);
        song_list_record view;
        // The inputs let each line be traced back to its source bytes.
        view.files = r.inputs;
        tunecheck::findings found;
        tunecheck::list_check how;
        // Renumbering in the walk matches the third word given to tunelist.
        how.renumber = r.renumber;
        bool opened = false;
        const fs::path before = fs::current_path();
        // The walk opens fragments relative to the working folder, as tunelist does, so the
        // scratch folder is made current for it and the old folder is restored right after the
        // walk.
        fs::current_path(dir.path());
        // opened reports whether list.def could be opened; the findings gathered in found are not
        // checked here.
        tunecheck::walk_definition_list("list.def", how, found, opened, view);
        fs::current_path(before);
        EXPECT_TRUE(opened);
        // The walk must give tunelist's output byte for byte, with and without renumbering.
        EXPECT_BYTES(dir.read("out.ini"), view.text);
        EXPECT_EQ(std::vector<std::string>{}, view.mismatches);
    }
}

// --quiet, for the dependency file alone: what the lists hold is neither shown nor counted (a
// finding's notes go with it), but a file that tunelist could not open fails the run as it would.
TEST(Tunecheck, QuietKeepsOnlyWhatStopsTheRun) {
    // Three content findings: a redefinition and a space in a.txt, and a capital S in list.def.
    const files mistakes = {{"list.def", "#include a.txt\r\nS001=a,1\r\n"},
                            {"a.txt", "s001=title,1\r\ns002=title,1\r\ns003=b c,1\r\n"}};
    files missing = mistakes;
    // Adds a third line naming a fragment that is not there.
    missing["list.def"] += "#include missing.txt\r\n";
    // Under --quiet the content findings are neither shown nor counted: the first row is silent
    // with status 0, and in the second the summary counts only the fragment that cannot be opened,
    // 1 error and 0 warnings.
    run_rows({
        {"errors and warnings in what the lists hold", mistakes, {"--quiet", "list.def"}, "", 0},
        {"the same with a fragment that cannot be opened",
         missing,
         {"--quiet", "list.def"},
         "list.def:3:10: error: cannot open fragment 'missing.txt', and tunelist stops here "
         "[TC0102]\n" +
             summary(1, 0),
         1},
        {"a definition list that cannot be opened",
         {},
         {"--quiet", "missing.def"},
         "missing.def: error: cannot open the definition list [TC0101]\n" + summary(1, 0),
         1},
    });
    scratch_dir dir;
    for (const auto& [name, bytes] : mistakes) dir.write(name, bytes);
    // --quiet with a dependency file: status 0, no output, and the file is still written.
    auto quiet = tunecheck(dir, {"--quiet", "--depfile", "list.d", "--target", "out", "list.def"});
    EXPECT_EQ(0, quiet.status);
    EXPECT_BYTES("", quiet.err);
    // The dependency file names the fragment.
    EXPECT_NE(std::string::npos, dir.read("list.d").find("a.txt"));
}

// --publish puts a new file in the published one's place only when the bytes differ, byte for
// byte as they are, and writes the stamp after; a failure leaves the published file and the
// stamp as they were.
TEST(Tunecheck, PublishReplacesOnlyWhatChanged) {
    scratch_dir dir;
    // Holds a lone CR, a NUL and a byte 0xFF, which must all reach the published file as they
    // stand; in this test the array named raw hides the raw() helper, and sizeof raw - 1 keeps the
    // inner NUL while dropping the closing one.
    const char raw[] = "s001=a,1\r\nno line feed\rNUL \0 and \xFF";
    const std::string bytes(raw, sizeof raw - 1);
    dir.write("new.ini", bytes);
    const std::vector<std::string> words = {"--publish", "new.ini", "out/songs.ini", "--stamp",
                                            "out/list.stamp"};
    // The out folder exists before the first run.
    fs::create_directories(dir / "out");

    // No published file yet: it is written with the new bytes, and the stamp is made.
    auto first = tunecheck(dir, words);
    EXPECT_EQ(0, first.status) << first.err;
    EXPECT_BYTES("", first.err);
    EXPECT_BYTES(bytes, dir.read("out/songs.ini"));
    ASSERT_TRUE(fs::exists(dir / "out/list.stamp"));

    // The same bytes: the published file keeps its time; the stamp is written anew.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // (Times are compared as the file system keeps them, which may be coarser than the clock.)
    fs::last_write_time(dir / "out/songs.ini", long_ago);
    fs::last_write_time(dir / "out/list.stamp", long_ago);
    // Read back after setting, so the comparison uses the time as stored.
    const auto kept = fs::last_write_time(dir / "out/songs.ini");
    auto same = tunecheck(dir, words);
    EXPECT_EQ(0, same.status) << same.err;
    // Same bytes: the published file is not rewritten, so its time is unchanged.
    EXPECT_EQ(kept, fs::last_write_time(dir / "out/songs.ini"));
    // The stamp is written on a successful run even when nothing was published, so it is newer
    // than the kept time.
    EXPECT_LT(kept, fs::last_write_time(dir / "out/list.stamp"));

    // Other bytes, fewer of them: they take the place whole.
    dir.write("new.ini", "s001=b,1\r\n");
    auto changed = tunecheck(dir, words);
    EXPECT_EQ(0, changed.status) << changed.err;
    EXPECT_BYTES("s001=b,1\r\n", dir.read("out/songs.ini"));

    // Without --stamp, no stamp is needed.
    dir.write("new.ini", bytes);
    // No --stamp: the run succeeds and publishes the same way.
    auto unstamped = tunecheck(dir, {"--publish", "new.ini", "out/songs.ini"});
    EXPECT_EQ(0, unstamped.status) << unstamped.err;
    EXPECT_BYTES(bytes, dir.read("out/songs.ini"));

    struct {
        const char* what;
        std::vector<std::string> words;
        std::string said;
    } failures[] = {
        {"a new file that is not there",
         {"--publish", "gone.ini", "out/songs.ini", "--stamp", "out/list.stamp"},
         "tunecheck: error: cannot read 'gone.ini': 'out/songs.ini' is left as it was [TC0005]\n"},
        {"a folder in the published file's place",
         {"--publish", "new.ini", "out", "--stamp", "out/list.stamp"},
         "tunecheck: error: cannot write 'out': it is left as it was [TC0005]\n"},
        {"a stamp that cannot be written",
         {"--format=msvc", "--publish", "new.ini", "out/songs.ini", "--stamp", "out"},
         "tunecheck: error TC0005: cannot write the stamp 'out'\n"},
    };
    // Before each failure the stamp is put a day back; afterwards the published file must still
    // hold bytes, written by the unstamped run, and the stamp's time must be unchanged.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        fs::last_write_time(dir / "out/list.stamp", long_ago);
        const auto stamped = fs::last_write_time(dir / "out/list.stamp");
        auto failed = tunecheck(dir, f.words);
        EXPECT_EQ(1, failed.status);
        EXPECT_BYTES(f.said, findings_of(failed));
        EXPECT_BYTES(bytes, dir.read("out/songs.ini"));
        EXPECT_EQ(stamped, fs::last_write_time(dir / "out/list.stamp"));
    }
}

#ifndef _WIN32
// A fragment that is a pipe nobody writes would hold tunecheck for ever; it is named and passed.
TEST(Tunecheck, AFragmentThatIsAPipeIsNotWaitedFor) {
    scratch_dir dir;
    dir.write("list.def", "#include a.txt\r\n#include pipe\r\n");
    dir.write("a.txt", "s001=a,1\r\n");
    // A FIFO with no writer: opening it to read would block until one appears, so the run must
    // pass it by with TC1007 and status 0.
    ASSERT_EQ(0, ::mkfifo((dir / "pipe").c_str(), 0600));
    // a.txt is still checked and gives nothing; only the pipe's warning and the summary are
    // expected.
    auto result = tunecheck(dir, {"list.def"});
    EXPECT_BYTES("list.def:2:10: warning: fragment 'pipe' is no regular file (a pipe, a device or "
                 "a socket): tunecheck does not read it, so that it neither waits for a writer nor "
                 "takes the lines that tunelist will read [TC1007]\n" + summary(0, 1),
                 findings_of(result));
    EXPECT_EQ(0, result.status);
}

// What tunecheck could not show makes its status a failure: findings, help and version that do
// not reach a full device. A usage error keeps its own status.
TEST(Tunecheck, OutputThatCannotBeWrittenIsAFailure) {
    scratch_dir dir;
    dir.write("list.def", "S001=a,1\r\n");  // a warning only: status 0 where it is shown
    const std::string program = TUNECHECK_PROGRAM;
    // Version and help to a full standard output and findings to a full standard error fail with
    // 1, a usage error keeps 2, and a run that writes only to standard error is not harmed by a
    // full standard output.
    struct {
        const char* redirect;
        std::vector<std::string> words;
        int status;
    } rows[] = {
        {">/dev/full", {"--version"}, 1},
        {">/dev/full", {"--help"}, 1},
        {"2>/dev/full", {"list.def"}, 1},
        {"2>/dev/full", {"--unknown"}, 2},
        {">/dev/full", {"list.def"}, 0},  // nothing goes to standard output
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.redirect) + " " + r.words.front());
        // sh -c takes the program's first word as $0 and the rest as $@; exec replaces the shell,
        // so the status seen is tunecheck's, with the given stream sent to /dev/full, where every
        // write fails for lack of space.
        std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" " + std::string(r.redirect)};
        // The words tool_run::program_words gives for the program come first, followed by the
        // row's own words.
        for (const auto& word : tool_run::program_words(program)) words.push_back(word);
        words.insert(words.end(), r.words.begin(), r.words.end());
        EXPECT_EQ(r.status, tool_run::run("/bin/sh", words, dir.path()).status);
    }
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Findings go out as they are found: a list with far more of them than a small memory limit would
// hold as one text still gives every one.
TEST(Tunecheck, FindingsDoNotPileUpInMemory) {
    // prlimit sets the address-space limit for the run.
    if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
    std::string why;
    // Where tool_run::emulated says the run is emulated, the test skips with the reason it gives.
    if (tool_run::emulated(why))
        GTEST_SKIP() << why << ", which takes more address space than the limit leaves";
    scratch_dir dir;
    std::string fragment;
    const int lines = 300'000;
    // Each line has a space in its name, one TC0203 each: 300,000 errors of over a hundred bytes,
    // together more than the 32 MiB limit.
    for (int i = 0; i < lines; ++i) fragment += "s000=cave theme,1\r\n";
    dir.write("list.def", "#include a.txt\r\n");
    dir.write("a.txt", fragment);
    // --as limits the address space to 32 MiB; --max-findings=0 shows every finding, so none is
    // left out to fit.
    auto result = tool_run::run("/usr/bin/prlimit",
                                {"--as=" + std::to_string(32 * 1024 * 1024), TUNECHECK_PROGRAM,
                                 "--max-findings=0", "list.def"},
                                dir.path());
    EXPECT_EQ(1, result.status);
    // One line per finding, with no notes, plus the summary: 300,001 line feeds.
    EXPECT_EQ(static_cast<std::size_t>(lines + 1),
              static_cast<std::size_t>(std::count(result.err.begin(), result.err.end(), '\n')));
    // summary(300000, 0) is "tunecheck: 300000 errors, 0 warnings".
    EXPECT_NE(std::string::npos, result.err.find(summary(lines, 0)));
}
#endif

// Defined below; CMakeReadsBackEveryNameItCanTake and NamesTheFragmentsThatTunelistOpens read
// dependency files with it.
std::vector<std::string> prerequisites_of(const std::string& text);

TEST(Depfile, EscapesWhatTheGrammarTakesForSyntax) {
    using tunecheck::depfile_reader;
    struct {
        const char* name;
        depfile_reader reader;
        const char* escaped;  // null: the reader cannot take the name
    } rows[] = {
        {"/songs/field.txt", depfile_reader::make, "/songs/field.txt"},
        {"/my songs/a b.txt", depfile_reader::make, "/my\\ songs/a\\ b.txt"},
        {"/songs/#1.txt", depfile_reader::make, "/songs/\\#1.txt"},
        {"/songs/$x.txt", depfile_reader::make, "/songs/$$x.txt"},
        {"/s/a:b|c*d?e[f]\tg.txt", depfile_reader::make, "/s/a\\:b\\|c\\*d\\?e\\[f]\\\tg.txt"},
        {"/s/a(b)%c'd\"e,f.txt", depfile_reader::make, "/s/a(b)%c'd\"e,f.txt"},
        {"/s/a=b.txt", depfile_reader::make, nullptr},
        {"/s/a;b.txt", depfile_reader::make, nullptr},
        {"/my songs/a b.txt", depfile_reader::cmake, "/my\\ songs/a\\ b.txt"},
        {"/s/a:b|c*d?e[f](g)%h;i=j.txt", depfile_reader::cmake, "/s/a:b|c*d?e[f](g)%h;i=j.txt"},
        {"/songs/#1.txt", depfile_reader::cmake, nullptr},
        {"/song$/a.txt", depfile_reader::cmake, nullptr},
        {"/s/a\tb.txt", depfile_reader::cmake, nullptr},
        {"/my songs/#1 $x.txt", depfile_reader::ninja, "/my\\ songs/\\#1\\ $$x.txt"},
        {"/s/a:b(c)%d=e,f[g]@h!i~j+k-l.txt", depfile_reader::ninja,
         "/s/a:b(c)%d=e,f[g]@h!i~j+k-l.txt"},
        {"/s/a;b.txt", depfile_reader::ninja, nullptr},
        {"/s/a'b.txt", depfile_reader::ninja, nullptr},
        {"/s/a\tb.txt", depfile_reader::ninja, nullptr},
        {"/s/ab:", depfile_reader::ninja, nullptr},
        {"C:\\songs\\a.txt", depfile_reader::ninja, "C:\\songs\\a.txt"},
        {"\\\\server\\songs\\a.txt", depfile_reader::ninja, "\\\\server\\songs\\a.txt"},
        {"/s/a\\ b.txt", depfile_reader::ninja, nullptr},
        {"/s/a\\#b.txt", depfile_reader::ninja, nullptr},
        {"/s/ab\\", depfile_reader::ninja, nullptr},
#ifdef _WIN32
        {"C:\\songs\\a.txt", depfile_reader::make, "C:\\songs\\a.txt"},
        {"C:\\songs\\a.txt", depfile_reader::cmake, "C:\\songs\\a.txt"},
#else
        {"/s/a\\b.txt", depfile_reader::make, "/s/a\\b.txt"},
        {"/s/ab\\", depfile_reader::make, nullptr},
        {"/s/a\\#b.txt", depfile_reader::make, nullptr},
        {"/s/a\\b.txt", depfile_reader::cmake, nullptr},
#endif
    };
    // Each name against one reader: the escaped text must match exactly, and a null expectation
    // demands a nonzero unwritable.
    for (const auto& r : rows) {
        // The reader is shown as its number in the trace.
        SCOPED_TRACE(std::string(r.name) + ", reader " + std::to_string(static_cast<int>(r.reader)));
        // depfile_escaped gives both the escaped text and whether the reader can take the name.
        const tunecheck::depfile_name written = tunecheck::depfile_escaped(r.name, r.reader);
        if (r.escaped) {
            EXPECT_EQ(0, written.unwritable);
            EXPECT_EQ(r.escaped, written.text);
        } else {
            // For a refused name the text is not checked.
            EXPECT_NE(0, written.unwritable);
        }
    }
    // Without phony rules: the target, then each prerequisite on its own line indented by two
    // spaces, joined by backslash line ends, with the space in "/a b.txt" escaped.
    EXPECT_EQ("out.ini: \\\n  /a.def \\\n  /a\\ b.txt\n",
              tunecheck::depfile_text("out.ini", {"/a.def", "/a b.txt"}, false, depfile_reader::make));
    // With phony rules, each prerequisite also gets an empty rule of its own after a blank line,
    // such as "/a.def:".
    EXPECT_EQ("out.ini: \\\n  /a.def \\\n  /a\\ b.txt\n\n/a.def:\n\n/a\\ b.txt:\n",
              tunecheck::depfile_text("out.ini", {"/a.def", "/a b.txt"}, true, depfile_reader::make));
}

#ifndef _WIN32
// GNU Make reads the dependency file back as naming each fragment: a build is up to date after
// it ran, and out of date once a fragment is newer, whatever the fragment's name holds. A name it
// cannot read is an error, and no dependency file is written.
TEST(Depfile, GnuMakeReadsBackEveryName) {
    if (!fs::exists("/usr/bin/make")) GTEST_SKIP() << "GNU Make is not installed";
    const char* names[] = {"a b.txt", "a#b.txt", "a$b.txt", "a:b.txt", "a|b.txt", "a*b.txt",
                           "a?b.txt", "a[b].txt", "a(b).txt", "a\tb.txt", "a%b.txt", "a\\b.txt",
                           "a'b.txt", "a\"b.txt", "a,b.txt", "~a.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        scratch_dir dir;
        dir.write("list.def", std::string("#include ") + name + "\r\n");
        dir.write(name, "s001=a,1\r\n");
        // out is built by touching it; the included out.d adds every fragment as a prerequisite of
        // out.
        dir.write("Makefile", "out:\n\t@touch out\ninclude out.d\n");
        auto checked = tunecheck(dir, {"--depfile", "out.d", "--target", "out", "list.def"});
        // The dependency file must be written for every one of these names.
        ASSERT_EQ(0, checked.status) << checked.err;
        // -s builds out quietly; on failure out.d is printed to show how the name was written.
        auto made = tool_run::run("/usr/bin/make", {"-s"}, dir.path());
        ASSERT_EQ(0, made.status) << made.err << dir.read("out.d");
        // Straight after the build, make -q must find out up to date and exit 0.
        EXPECT_EQ(0, tool_run::run("/usr/bin/make", {"-q"}, dir.path()).status)
            << "never up to date: " << dir.read("out.d");
        // The fragment is put 10 seconds after out, so a dependency file that names it truly makes
        // out out of date, and make -q exits 1.
        const auto later = fs::last_write_time(dir / "out") + std::chrono::seconds(10);
        fs::last_write_time(dir / name, later);
        EXPECT_EQ(1, tool_run::run("/usr/bin/make", {"-q"}, dir.path()).status)
            << "tracks another file: " << dir.read("out.d");
    }
    // Names with '=', ';' or a closing backslash: refused with status 1, the absolute name quoted,
    // and no out.d left behind.
    for (const char* name : {"a=b.txt", "a;b.txt", "ab\\"}) {
        SCOPED_TRACE(name);
        scratch_dir dir;
        dir.write("list.def", std::string("#include ") + name + "\r\n");
        dir.write(name, "s001=a,1\r\n");
        auto checked = tunecheck(dir, {"--depfile", "out.d", "--target", "out", "list.def"});
        EXPECT_EQ(1, checked.status);
        EXPECT_NE(std::string::npos,
                  checked.err.find("tunecheck: error: the dependency file cannot name '" +
                                   (fs::absolute(dir.path()) / name).string() + "'"))
            << checked.err;
        EXPECT_FALSE(fs::exists(dir / "out.d"));
    }
}

// CMake rewrites the dependency file for Ninja (as its DEPFILE does): the names that come out are
// the fragments' own; one that it would change is an error of tunecheck's.
TEST(Depfile, CMakeReadsBackEveryNameItCanTake) {
    const std::string cmake = CMAKE_PROGRAM;
    scratch_dir dir;
    const char* names[] = {"a b.txt", "a:b.txt", "a|b.txt", "a*b.txt", "a[b].txt", "a(b).txt",
                           "a%b.txt", "a;b.txt", "a=b.txt", "a'b.txt", "a,b.txt"};
    std::string list;
    for (const char* name : names) {
        list += std::string("#include ") + name + "\r\n";
        // Empty fragments: only their names matter here.
        dir.write(name, "");
    }
    dir.write("list.def", list);
    // --depfile-for=cmake chooses the escapes that CMake's reader takes.
    auto checked = tunecheck(dir, {"--depfile", "in.d", "--depfile-for=cmake", "--target", "out",
                                   "list.def"});
    ASSERT_EQ(0, checked.status) << checked.err;
    const std::string root = fs::absolute(dir.path()).string();
    // Runs CMake's own transformation of a dependency file for Ninja, from in.d to out.d, with the
    // scratch folder given for each of its four folder arguments.
    auto transformed = tool_run::run(cmake, {"-E", "cmake_transform_depfile", "Ninja", "gccdepfile",
                                             root, root, root, root, "in.d", "out.d"},
                                     dir.path());
    ASSERT_EQ(0, transformed.status) << transformed.err;
    // Names under the build folder come out relative to it.
    std::vector<std::string> expected = {"list.def"};
    for (const char* name : names) expected.push_back(name);
    // The transformed file must name list.def and then each fragment, in include order, as
    // written.
    EXPECT_EQ(expected, prerequisites_of(dir.read("out.d")));

    // '#', '$', a backslash and a tab are names CMake's reader cannot take: status 1 and no in.d.
    for (const char* name : {"a#b.txt", "a$b.txt", "a\\b.txt", "a\tb.txt"}) {
        SCOPED_TRACE(name);
        scratch_dir other;
        other.write("list.def", std::string("#include ") + name + "\r\n");
        other.write(name, "");
        auto refused = tunecheck(other, {"--depfile", "in.d", "--depfile-for=cmake", "--target",
                                         "out", "list.def"});
        EXPECT_EQ(1, refused.status);
        EXPECT_FALSE(fs::exists(other / "in.d"));
    }
}
#endif

#ifndef _WIN32
// Ninja takes the dependency file as it stands: what it records for the step is every file the
// list was assembled from, by its own name; a name it would end early is an error of tunecheck's.
TEST(Depfile, NinjaReadsBackEveryNameItCanTake) {
    const std::string ninja = NINJA_PROGRAM;
    if (ninja.empty()) GTEST_SKIP() << "ninja is not installed";
    scratch_dir dir;
    const char* names[] = {"a b.txt", "a#b.txt", "a$b.txt", "a:b.txt", "a(b).txt", "a%b.txt",
                           "a=b.txt", "a,b.txt", "a[b].txt", "a@b!c~d+e-f.txt", "a\\b.txt",
                           "\xE3\x81\x82.txt"};
    std::string list;
    for (const char* name : names) {
        list += std::string("#include ") + name + "\r\n";
        dir.write(name, "");
    }
    dir.write("list.def", list);
    // A single step that touches out and has Ninja read out.d in gcc form after it runs, recording
    // its names.
    dir.write("build.ninja",
              "rule step\n  command = touch out\n  depfile = out.d\n  deps = gcc\nbuild out: step\n");
    auto checked = tunecheck(dir, {"--depfile", "out.d", "--depfile-for=ninja", "--target", "out",
                                   "list.def"});
    ASSERT_EQ(0, checked.status) << checked.err;
    // The first build runs the step, so Ninja reads the dependency file tunecheck wrote.
    auto built = tool_run::run(ninja, {}, dir.path());
    ASSERT_EQ(0, built.status) << built.out;
    // ninja -t deps lists what was recorded for out, each name indented by four spaces.
    auto deps = tool_run::run(ninja, {"-t", "deps", "out"}, dir.path());
    ASSERT_EQ(0, deps.status) << deps.out;
    std::vector<std::string> recorded;
    std::istringstream lines(deps.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    ", 0) == 0) recorded.push_back(line.substr(4));
    // The recorded names are expected absolute: the scratch folder's absolute path before each.
    const std::string root = fs::absolute(dir.path()).string() + "/";
    std::vector<std::string> expected = {root + "list.def"};
    for (const char* name : names) expected.push_back(root + name);
    EXPECT_EQ(expected, recorded) << deps.out;

    // Each refused name must give TC0004, status 1 and no in.d.
    for (const char* name : {"a;b.txt", "a'b.txt", "a&b.txt", "a*b.txt", "a\tb.txt", "ab:",
                             "a\\ b.txt"}) {
        SCOPED_TRACE(name);
        scratch_dir other;
        other.write("list.def", std::string("#include ") + name + "\r\n");
        other.write(name, "");
        auto refused = tunecheck(other, {"--depfile", "in.d", "--depfile-for=ninja", "--target",
                                         "out", "list.def"});
        EXPECT_EQ(1, refused.status);
        EXPECT_NE(std::string::npos, refused.err.find("[TC0004]")) << refused.err;
        EXPECT_FALSE(fs::exists(other / "in.d"));
    }
}
#endif

// The prerequisites of a dependency file's first rule, unescaped, in order.
std::vector<std::string> prerequisites_of(const std::string& text) {
    // Only the first rule counts: phony rules follow after a blank line.
    const std::string rule = text.substr(0, text.find("\n\n"));
    std::vector<std::string> words;
    std::string word;
    // Adds the word only if it has bytes, so runs of separators such as the two-space indent add
    // no empty word.
    auto end_word = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < rule.size(); ++i) {
        const char c = rule[i];
        // At the last byte, next is a NUL, which matches none of the cases that look ahead.
        const char next = i + 1 < rule.size() ? rule[i + 1] : '\0';
        // Only three escapes are undone: backslash before a space or '#', backslash before a line
        // end, and "$$"; any other backslash stays in the word.
        if (c == '\\' && (next == ' ' || next == '#')) {
            word += next;
            ++i;
        } else if (c == '\\' && next == '\n') {
            ++i;
            end_word();
        } else if (c == '$' && next == '$') {
            word += '$';
            ++i;
        } else if (c == ' ' || c == '\n') {
            end_word();
        } else {
            word += c;
        }
    }
    end_word();
    // The first word is the target with its colon, such as "out.ini:"; for the make text checked
    // in EscapesWhatTheGrammarTakesForSyntax, what remains is /a.def and /a b.txt, its escaped
    // space undone.
    if (!words.empty()) words.erase(words.begin());  // "TARGET:"
    return words;
}

TEST(Depfile, NamesTheFragmentsThatTunelistOpens) {
    // Odd include lines, each tried both ways: what tunelist opens (its "include" lines) must be
    // exactly what the dependency file names, besides the definition list.
    scratch_dir dir;
    const std::string list = std::string("#include a.txt\r\n") +
                             "\tinclude b c.txt\n"   // a tab at position 0, a space in the name
                             "include x.txt\n"       // the word at position 0: no include line
                             "#include  d.txt\n"     // a second space belongs to the name
                             "#INCLUDE e.txt\n"      // upper case: no include line
                             "#include=#1$.txt\n"    // any byte at position 8; '#' and '$'
                             "#include a.txt\n"      // a fragment named twice
                             "#include i\r.txt\r\n"  // a CR inside the name is dropped
                             "#include last.txt\x1a" "#include cut.txt\n";
    dir.write("list.def", list);
    // Only the fragments tunelist opens are written; x.txt, e.txt and cut.txt are never opened.
    for (const char* name : {"a.txt", "b c.txt", " d.txt", "#1$.txt", "i.txt", "last.txt"})
        dir.write(name, "s000=x,1\r\n");
    // tunelist's progress on standard output names each fragment it opens after "include ", ending
    // with CR LF.
    auto assembled = tool_run::run(TUNELIST_PROGRAM, {"list.def", "out.ini"}, dir.path());
    ASSERT_EQ(0, assembled.status) << assembled.out;
    std::set<std::string> opened;
    std::string progress = assembled.out;
    // Reads each name from eight bytes past the match, the length of "include ", up to the CR LF.
    for (std::size_t at = 0; (at = progress.find("include ", at)) != std::string::npos;) {
        std::size_t end = progress.find("\r\n", at);
        opened.insert(progress.substr(at + 8, end - at - 8));
        at = end;
    }
    // Six distinct names: the set keeps a.txt once.
    ASSERT_EQ(6u, opened.size());

    // The Ctrl-Z that hides cut.txt from tunelist is an error of its own; the dependency file is
    // written all the same.
    auto checked = tunecheck(dir, {"--depfile", "list.d", "--target", "out.ini",
                                   "--dependency-list", "list.deps", "list.def"});
    // Status 1 comes from the Ctrl-Z error, yet the dependency files are still checked below.
    EXPECT_EQ(1, checked.status) << findings_of(checked);
    EXPECT_NE(std::string::npos, findings_of(checked).find("list.def:9:18: error: a Ctrl-Z byte"))
        << findings_of(checked);
    const std::vector<std::string> named = prerequisites_of(dir.read("list.d"));
    ASSERT_FALSE(named.empty());
    const fs::path root = fs::absolute(dir.path());
    EXPECT_EQ((root / "list.def").string(), named.front());
    std::set<std::string> expected;
    // The expected names are absolute, in the native form tool_run::native gives.
    for (const auto& name : opened) expected.insert((root / tool_run::native(name)).string());
    EXPECT_EQ(expected, std::set<std::string>(named.begin() + 1, named.end()));
    // One more than the fragments, for the list itself, so no fragment appears twice.
    EXPECT_EQ(named.size(), expected.size() + 1);  // each once
    // The file begins with the target given.
    EXPECT_EQ(0u, dir.read("list.d").find("out.ini:"));

    // The list for MSBuild names the same files, a line each, without escapes.
    std::vector<std::string> listed;
    const std::string lines = dir.read("list.deps");
    // One name per LF-ended line; a closing line without a line feed would not be collected.
    for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        listed.push_back(lines.substr(at, end - at));
    // The same names in the same order as the dependency file's prerequisites once their escapes
    // are undone.
    EXPECT_EQ(named, listed);
}

TEST(Depfile, AnAbsoluteListNamesItsFragmentsAbsolutely) {
    // A build runs tunecheck in the list's folder with the list's absolute name, and reads the
    // findings from elsewhere: they then name fragments from the root too.
    scratch_dir dir;
    dir.write("list.def", "#include a.txt\r\n");
    dir.write("a.txt", "s001=a b,1\r\n");
    // The list is named by its absolute path while the run stays in the scratch folder.
    const std::string list = fs::absolute(dir / "list.def").string();
    auto result = tunecheck(dir, {list});
    // The fragment's finding carries an absolute name too; column 7 is the space in "s001=a b,1".
    EXPECT_BYTES((fs::absolute(dir.path()) / "a.txt").string() +
                     ":1:7: error: symbol 'MUS_A B' holds a space, and mus_def.h would define "
                     "'MUS_A' as 'B 1' [TC0203]\n" + summary(1, 0),
                 findings_of(result));
}

}  // namespace
