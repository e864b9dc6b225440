// tunecheck: says where a definition list, its fragments or a song list go wrong, file and line,
// before tunelist and tunehdr turn them into wrong song numbers.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/report.h"
#include "textio/file_names.h"
#include "textio/text_output.h"
#include "tunecheck/check_list.h"
#include "tunecheck/depfile.h"
#include "tunecheck/findings.h"
#include "tunecheck/publish.h"

#ifndef TUNETOOLS_VERSION
// Without a version given by the build, both --version and the SARIF log's driver version read
// "unknown".
#define TUNETOOLS_VERSION "unknown"
#endif

namespace {

// Status 1 also covers warnings under --werror, any of tunecheck's own errors, console text that
// did not all go out, a failed publish, memory running out, and --help or --version text that
// could not be written.
constexpr int status_clean = 0;
constexpr int status_found = 1;
constexpr int status_usage = 2;

// Findings shown on the console before the rest are only counted, as compilers stop listing
// errors: enough for any list a person reads through, and far fewer than a list of placeholder
// numbers checked without --renumber gives.
constexpr std::size_t default_finding_limit = 100;

// Printed after every usage error and at the head of --help.
constexpr std::string_view usage_text =
    "usage: tunecheck [--renumber] [--werror|--quiet] [--format=gcc|msvc] [--max-findings=N]\n"
    "                 [--sarif FILE [--sarif-base DIR]] [--depfile FILE --target NAME [--phony]\n"
    "                 [--depfile-for=make|cmake|ninja]] [--dependency-list FILE] LIST.def\n"
    "       tunecheck [--werror|--quiet] [--format=gcc|msvc] [--max-findings=N]\n"
    "                 [--sarif FILE [--sarif-base DIR]] [--depfile FILE --target NAME [--phony]\n"
    "                 [--depfile-for=make|cmake|ninja]] [--dependency-list FILE]\n"
    "                 --song-list SONGS.ini\n"
    "       tunecheck [--format=gcc|msvc] --publish NEW FILE [--stamp STAMP]\n"
    "       tunecheck --help | --version\n";

// Printed by --help only, after the usage text and a blank line.
constexpr std::string_view help_text =
    "Checks a definition list and the fragments it includes, read as tunelist reads them, and\n"
    "the song list they give, read as tunehdr reads it; or a song list on its own. Each finding\n"
    "is one line on standard error: FILE:LINE[:COLUMN]: error|warning|note: TEXT [CODE].\n"
    "\n"
    "  --renumber         check as tunelist with its third word (renumbering on)\n"
    "  --werror           warnings count as errors for the exit status\n"
    "  --quiet            for the files it writes alone: no finding about what the lists hold\n"
    "                     is shown or fails the run; a file that cannot be read or written at\n"
    "                     all still is and does\n"
    "  --format=msvc      findings as Visual Studio and MSBuild read them:\n"
    "                     FILE(LINE[,COLUMN]): error|warning CODE: TEXT (default: gcc)\n"
    "  --max-findings=N   show the first N errors and warnings, then one line that counts the\n"
    "                     others (default 100; 0 shows them all); the exit status counts all\n"
    "  --sarif FILE       write every finding to FILE too, as a SARIF 2.1.0 log\n"
    "  --sarif-base DIR   name files in the log relative to DIR (default: the current folder)\n"
    "  --depfile FILE     write a Make dependency file: NAME depends on LIST.def and every\n"
    "                     fragment it names (absolute names); needs --target\n"
    "  --target NAME      the target named in the dependency file\n"
    "  --phony            an empty rule for each file of the dependency file, for plain Make\n"
    "  --depfile-for=make|cmake|ninja\n"
    "                     who reads the dependency file: GNU Make (the default), CMake's\n"
    "                     DEPFILE, or Ninja as it stands; a name it cannot read as written is\n"
    "                     an error\n"
    "  --dependency-list FILE\n"
    "                     write LIST.def and every fragment it names, one absolute name a\n"
    "                     line, for MSBuild's ReadLinesFromFile\n"
    "  --song-list FILE   check a song list on its own, in place of LIST.def\n"
    "  --publish NEW FILE put NEW in the place of FILE, whole, when their bytes differ, and\n"
    "                     leave FILE untouched when they do not, so that nothing built from\n"
    "                     it is built again; checks nothing\n"
    "  --stamp STAMP      then write STAMP anew, empty, for builds that judge a step by the\n"
    "                     times of its outputs\n"
    "  --help, --version  say this, or the version, and stop\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors (or warnings under --werror), 2 for a usage\n"
    "error.\n";

// False when the text did not all go out.
bool write_to(std::FILE* stream, std::string_view text) {
    // Empty text counts as written without calling fwrite; a short write, such as 3 of 10 bytes,
    // gives false.
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// Whether everything written to the stream went out; a message that could not be shown is a
// failure, even where no other is.
bool all_written(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream); }

// Ends the process with status 2 from wherever the command line is being read, so no caller goes
// on with a half-read command line; its own write results are ignored.
[[noreturn]] void usage_error(std::string_view problem) {
    write_to(stderr, "tunecheck: " + std::string(problem) + "\n");
    write_to(stderr, usage_text);
    std::fflush(stderr);
    std::exit(status_usage);
}

// The command line as read: `reader` stays empty when --depfile-for was not given, so a lone
// --depfile-for can be refused and Make chosen later; `list` is the definition list, or under
// --publish the file to replace.
struct command_line {
    tunecheck::finding_format format = tunecheck::finding_format::gcc;
    std::optional<std::string> dependency_list;
    std::optional<tunecheck::depfile_reader> reader;
    bool renumber = false;
    bool werror = false;
    bool phony = false;
    bool quiet = false;
    std::optional<std::string> publish;
    std::optional<std::string> sarif;
    std::optional<std::string> sarif_base;
    std::size_t max_findings = default_finding_limit;
    std::optional<std::string> stamp;
    std::optional<std::string> depfile;
    std::optional<std::string> target;
    std::optional<std::string> song_list;
    std::optional<std::string> list;
};

// Options may come before or after the file, with their values as the next word or after '=';
// "--" ends the options.
command_line read_command_line(int argc, char** argv) {
    command_line c;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        // A word is a file name when options have ended, when it is shorter than two bytes, or
        // when it lacks the leading "--"; so "-" alone is a file name, while "-x" is refused as an
        // option until "--" ends them.
        if (!options || word.size() < 2 || word.substr(0, 2) != "--") {
            if (word.size() > 1 && word[0] == '-' && options)
                usage_error("unknown option " + std::string(word));
            // The message speaks of one file only when --publish came earlier on the line.
            if (c.list) usage_error(c.publish ? "more than one file" : "more than one definition list");
            c.list = std::string(word);
            continue;
        }
        if (word == "--") {
            options = false;
            continue;
        }
        std::string_view name = word;
        std::optional<std::string> value;
        // The value is all after the first '=', so "--target=a=b" gives "a=b", and "--sarif="
        // gives an empty value, refused further down as an empty file name.
        if (std::size_t equals = word.find('='); equals != std::string_view::npos) {
            name = word.substr(0, equals);
            value = std::string(word.substr(equals + 1));
        }
        // Without '=', the next word is the value whatever it looks like: "--target --phony" names
        // the target "--phony", and incrementing i makes the loop skip that word.
        auto take_value = [&]() -> std::string {
            if (value) return *value;
            if (i + 1 == argc) usage_error(std::string(name) + " needs a value");
            return argv[++i];
        };
        // Flags refuse any '=' value, so "--werror=1" is a usage error rather than a way to turn
        // the flag on.
        auto flag = [&](bool& set) {
            if (value) usage_error(std::string(name) + " takes no value");
            set = true;
        };
        // --help and --version end the run as soon as they are met, before later words are read,
        // so a bad word after them goes unnoticed while one before them is refused.
        if (name == "--help") {
            write_to(stdout, usage_text);
            write_to(stdout, "\n");
            write_to(stdout, help_text);
            std::exit(all_written(stdout) ? status_clean : status_found);
        } else if (name == "--version") {
            write_to(stdout, "tunecheck " TUNETOOLS_VERSION "\n");
            std::exit(all_written(stdout) ? status_clean : status_found);
        } else if (name == "--renumber") {
            flag(c.renumber);
        } else if (name == "--werror") {
            flag(c.werror);
        } else if (name == "--phony") {
            flag(c.phony);
        } else if (name == "--quiet") {
            flag(c.quiet);
        } else if (name == "--publish") {
            c.publish = take_value();
        } else if (name == "--stamp") {
            c.stamp = take_value();
        } else if (name == "--sarif") {
            c.sarif = take_value();
        } else if (name == "--sarif-base") {
            c.sarif_base = take_value();
        } else if (name == "--max-findings") {
            const std::string n = take_value();
            // Nine digits at most and nothing else keeps std::stoul from throwing and the value
            // within 999999999; "--max-findings=250" gives 250, while "-5", "1e3" or an empty
            // value are refused.
            if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
                usage_error("--max-findings is a number, not " + n);
            c.max_findings = static_cast<std::size_t>(std::stoul(n));
        } else if (name == "--depfile") {
            c.depfile = take_value();
        } else if (name == "--target") {
            c.target = take_value();
        } else if (name == "--format") {
            const std::string form = take_value();
            if (form == "gcc") {
                c.format = tunecheck::finding_format::gcc;
            } else if (form == "msvc") {
                c.format = tunecheck::finding_format::msvc;
            } else {
                usage_error("--format is gcc or msvc, not " + form);
            }
        } else if (name == "--depfile-for") {
            const std::string reader = take_value();
            if (reader == "make") {
                c.reader = tunecheck::depfile_reader::make;
            } else if (reader == "cmake") {
                c.reader = tunecheck::depfile_reader::cmake;
            } else if (reader == "ninja") {
                c.reader = tunecheck::depfile_reader::ninja;
            } else {
                usage_error("--depfile-for is make, cmake or ninja, not " + reader);
            }
        } else if (name == "--dependency-list") {
            c.dependency_list = take_value();
        } else if (name == "--song-list") {
            c.song_list = take_value();
        } else {
            usage_error("unknown option " + std::string(name));
        }
    }
    // Under --publish the file word is the published file to replace; the options tested here
    // belong to a check and are refused with it.
    if (c.publish) {
        if (c.song_list || c.renumber || c.werror || c.quiet || c.depfile || c.target ||
            c.phony || c.reader || c.dependency_list || c.sarif || c.sarif_base)
            usage_error("--publish checks nothing: it takes --stamp and --format alone");
        if (!c.list) usage_error("--publish needs the file to put NEW in the place of");
    }
    // Rules between options, tested in this order, so the first one broken gives the message:
    // "--werror --quiet" with no file reports the pair before the missing list.
    if (c.stamp && !c.publish) usage_error("--stamp goes with --publish");
    if (c.sarif_base && !c.sarif) usage_error("--sarif-base goes with --sarif");
    if (c.werror && c.quiet) usage_error("--werror or --quiet, not both");
    if (c.list && c.song_list) usage_error("a definition list or --song-list, not both");
    if (!c.list && !c.song_list) usage_error("no definition list");
    if (c.song_list && c.renumber) usage_error("--renumber goes with a definition list");
    if (c.depfile.has_value() != c.target.has_value())
        usage_error("--depfile and --target go together");
    if (c.phony && !c.depfile) usage_error("--phony goes with --depfile");
    if (c.reader && !c.depfile) usage_error("--depfile-for goes with --depfile");
    // Each file name that was given must not be empty, as with "--depfile="; the pointers let one
    // loop test optional fields of the same type.
    for (const auto* name :
         {&c.list, &c.song_list, &c.depfile, &c.dependency_list, &c.publish, &c.stamp, &c.sarif,
          &c.sarif_base})
        if (*name && (*name)->empty()) usage_error("an empty file name");
    // The target is tested apart only for its own message.
    if (c.target && c.target->empty()) usage_error("an empty target");
    return c;
}

// Publishes a dependency file whole, or leaves the old one.
bool write_depfile(const std::string& name, std::string_view text) {
    // False when the file cannot be opened or closing it fails; the result of write_bytes is not
    // looked at, so the answer rests on open and close alone.
    textio::text_output out;
    if (!out.open(name)) return false;
    out.write_bytes(text);
    return out.close();
}

// The input whose place a file of that name would take: the definition list or a fragment, by
// the same name, a hard link, a symbolic link or any other spelling of it.
std::optional<std::string> input_in_place_of(const std::string& name,
                                             const std::vector<std::string>& inputs) {
    // The written name is identified once, then compared with each non-empty input in turn; the
    // first input found to be the same file is returned for the message.
    const textio::file_id written = textio::identify(name);
    for (const auto& input : inputs)
        if (!input.empty() && textio::same_file(written, textio::identify(input))) return input;
    return std::nullopt;
}

std::string counted(std::size_t n, std::string_view what) {
    // Adds a plural s unless n is 1: counted(1, "error") gives "1 error", counted(0, "error")
    // gives "0 errors".
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// Puts the new file in the published one's place when its bytes differ, then writes the stamp.
int publish(const command_line& c) {
    // `said` has no stream: it only formats the one failure line in the chosen format.
    const tunecheck::findings said(c.format);
    std::string failure;
    switch (tunecheck::publish_if_changed(*c.publish, *c.list)) {
    // The stamp is written only once the published file holds the new bytes, whether replaced now
    // or already so; after a failure it keeps its old time.
    case tunecheck::publish_result::replaced:
    case tunecheck::publish_result::unchanged:
        if (c.stamp && !tunecheck::write_stamp(*c.stamp))
            failure = "cannot write the stamp " + tunecheck::quoted(*c.stamp);
        break;
    case tunecheck::publish_result::unread:
        failure = "cannot read " + tunecheck::quoted(*c.publish) + ": " +
                  tunecheck::quoted(*c.list) + " is left as it was";
        break;
    case tunecheck::publish_result::unwritten:
        failure = "cannot write " + tunecheck::quoted(*c.list) + ": it is left as it was";
        break;
    }
    // Success prints nothing.
    if (failure.empty()) return status_clean;
    write_to(stderr, said.line(tunecheck::finding_code::publish_failed,
                               tunecheck::place{"tunecheck"}, failure));
    std::fflush(stderr);
    return status_found;
}

// Checks what the command line names, writes the dependency file, and gives the exit status.
int check(const command_line& c) {
    // Both settings are given before anything is checked, so they apply to every finding.
    tunecheck::findings found(c.format, stderr);
    if (c.quiet) found.keep_only_failures();
    found.show_at_most(c.max_findings);
    // A log that is never opened takes results and does nothing with them, so own_error can always
    // call it.
    tunecheck::sarif_log sarif;
    // tunecheck's own errors: shown after the findings, and in the log where it is open.
    std::vector<std::string> not_written;
    // Own errors are held back and printed after every finding; any of them fails the run through
    // depfile_failed below, whatever its code.
    auto own_error = [&](tunecheck::finding_code code, const std::string& text) {
        not_written.push_back(found.line(code, tunecheck::place{"tunecheck"}, text));
        sarif.result(code, tunecheck::place{"tunecheck"}, text);
    };
    if (c.sarif) {
        // A base that comes out as "/work/." loses its dot and becomes "/work/", which the log
        // then treats as a folder ending in its separator.
        std::string base = textio::absolute_name(c.sarif_base.value_or("."));
        // "DIR/." names DIR: the log names files from DIR's own name.
        if (base.size() >= 2 && base.compare(base.size() - 2, 2, "/.") == 0) base.pop_back();
        // When the log cannot be opened the error is still counted, but it reaches only the
        // console, as the log takes no results while closed.
        if (!sarif.open(*c.sarif, base, TUNETOOLS_VERSION)) {
            own_error(tunecheck::finding_code::sarif_unwritten, "cannot write the SARIF log " +
                                                 tunecheck::quoted(*c.sarif));
        } else {
            found.also_to(sarif);
        }
    }
    // Absolute names of every file read, the list or song list first, then each fragment the list
    // named; both dependency outputs and the in-place test use them.
    std::vector<std::string> inputs;
    bool read = false;
    if (c.song_list) {
        // `read` says whether the input was read at all; check_definition_list sets it through its
        // last argument.
        read = tunecheck::check_song_list(*c.song_list, found);
        inputs.push_back(textio::absolute_name(*c.song_list));
    } else {
        tunecheck::list_check how;
        how.renumber = c.renumber;
        how.absolute_names = textio::is_absolute_name(*c.list);
        const std::vector<std::string> fragments =
            tunecheck::check_definition_list(*c.list, how, found, read);
        inputs.push_back(textio::absolute_name(*c.list));
        for (const auto& fragment : fragments) inputs.push_back(textio::absolute_name(fragment));
    }
    // A dependency file never takes the place of a file it names, by whatever name leads there.
    auto write = [&](const std::optional<std::string>& name, const std::string& text) {
        // Nothing is written when the input could not be read, so an older dependency file stays
        // as it was.
        if (!name || !read) return;
        if (const auto input = input_in_place_of(*name, inputs)) {
            own_error(tunecheck::finding_code::dependency_file_is_input, "the dependency file " + tunecheck::quoted(*name) + " is an input, " +
                    tunecheck::quoted(*input) + ": it is not written");
        } else if (!write_depfile(*name, text)) {
            own_error(tunecheck::finding_code::dependency_file_unwritten, "cannot write the dependency file " +
                                                 tunecheck::quoted(*name));
        }
    };
    if (c.depfile) {
        // A name that the reader cannot see as written would have the build track another file,
        // or run the step on every build: the dependency file is not written at all.
        const auto reader = c.reader.value_or(tunecheck::depfile_reader::make);
        std::vector<std::string> names = inputs;
        // The target is written into the file too, so its name is tested with the inputs.
        names.push_back(*c.target);
        bool writable = true;
        for (const auto& name : names) {
            const tunecheck::depfile_name written = tunecheck::depfile_escaped(name, reader);
            if (!written.unwritable) continue;
            writable = false;
            // The offending character as a one-character C string for the message.
            const char bad[] = {written.unwritable, '\0'};
            own_error(tunecheck::finding_code::dependency_file_cannot_name, "the dependency file cannot name " + tunecheck::quoted(name) + ", which holds " +
                    tunecheck::quoted(bad) + ": " + written.why +
                    "; rename the file or its folder");
        }
        // Every name that cannot be written is reported before the decision, so one run lists them
        // all.
        if (writable) write(c.depfile, tunecheck::depfile_text(*c.target, inputs, c.phony, reader));
    }
    // The dependency list is written whatever became of the dependency file, under the same read
    // and in-place rules.
    write(c.dependency_list, tunecheck::dependency_list_text(inputs));

    // Closed before anything is printed; a failure here reaches only the console, because close
    // marks the log closed before it returns.
    if (sarif.is_open() && !sarif.close())
        own_error(tunecheck::finding_code::sarif_unwritten, "cannot write the SARIF log " +
                                             tunecheck::quoted(*c.sarif));

    // `shown` turns false once any console write fails; each write_to stands before `&& shown`, so
    // later lines are still attempted after a failure.
    bool shown = found.flush();
    if (found.not_shown() > 0)
        shown = write_to(stderr, "tunecheck: " + counted(found.not_shown(), "more finding") +
                                     " not shown (--max-findings=0 shows them all)\n") &&
                shown;
    for (const auto& line : not_written) shown = write_to(stderr, line) && shown;
    // Any own error fails the run, the log's as well as the dependency files'.
    const bool depfile_failed = !not_written.empty();
    // The summary line appears only when there were errors or warnings.
    if (found.errors() + found.warnings() > 0)
        shown = write_to(stderr, "tunecheck: " + counted(found.errors(), "error") + ", " +
                                     counted(found.warnings(), "warning") + "\n") &&
                shown;
    shown = all_written(stderr) && shown;
    // With no errors, 2 warnings and no --werror the status is 0; the same under --werror gives 1,
    // as does a finding line that could not be written.
    const bool failed = found.errors() > 0 || depfile_failed ||
                        (c.werror && found.warnings() > 0) || !shown;
    return failed ? status_found : status_clean;
}

}  // namespace

int main(int argc, char** argv) {
    // prepare_process comes before any output, and the command line is read outside the try
    // because its errors end the process themselves.
    textio::prepare_process();
    const command_line c = read_command_line(argc, argv);
    // Memory running out anywhere below, as when key_table's arena would pass UINT32_MAX bytes of
    // keys, ends in one more finding and status 1.
    try {
        return c.publish ? publish(c) : check(c);
    } catch (const std::bad_alloc&) {
        // Said like any other finding, never an abort; the findings before it are out already.
        write_to(stderr, tunecheck::findings(c.format).line(
                             tunecheck::finding_code::out_of_memory, tunecheck::place{"tunecheck"},
                             "memory ran out while checking (a line too long to hold, or too many "
                             "distinct symbols): the findings above are all that were found"));
        std::fflush(stderr);
        return status_found;
    }
}
