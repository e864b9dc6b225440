// tunecheck's view of the song list against tunelist's real output, on fuzzer bytes: the first
// byte switches renumbering on (bit 0); the rest, split at each 0x1E byte, is the definition list
// and then the fragments named 1, 2, ... Where tunelist assembles the list, the lines that
// tunecheck's walk hands on must be the song list byte for byte, and each must stand in the line
// it names as written there, past what the rules wrote. The checks then run over the same files.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tunecheck/check_list.h"
#include "tunelist/assemble_list.h"
#include "tunelist/list_rules.h"

namespace {

constexpr std::size_t most_fragments = 8;

struct recorded {
    std::string content;
    bool newline;
    std::string file;
    std::size_t line;
    std::size_t head;
    std::ptrdiff_t shift;
};

class recorder : public tunecheck::song_list_reader {
public:
    std::vector<recorded> lines;
    void line(const tunecheck::song_list_line& l) override {
        lines.push_back({std::string(l.content), l.newline, std::string(l.where.file),
                         l.where.line, l.head, l.shift});
    }
    void end() override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool renumber = data[0] & 1;
    const std::vector<std::string_view> parts =
        fuzz::parts_of(fuzz::bytes_of(data + 1, size - 1), most_fragments);
    // Only the fragments written here are named (no device, no folder, no file of another run).
    std::map<std::string, std::string> files = {{"list.def", std::string(parts[0])}};
    for (std::size_t i = 1; i < parts.size(); ++i) files[std::to_string(i)] = std::string(parts[i]);
    const std::string list = reference::as_read(parts[0]);
    for (const auto& line : reference::lines_of(list))
        if (tunelist::is_include_line(line.content) &&
            !files.count(std::string(tunelist::fragment_name(line.content))))
            return 0;
    for (const auto& [name, bytes] : files) fuzz::write_file(name.c_str(), bytes);
    std::remove("out");

    textio::text_input definitions;
    FUZZ_CHECK(definitions.open("list.def"));
    textio::text_output out;
    FUZZ_CHECK(out.open("out"));
    const bool assembled = !tunelist::assemble_list(definitions, out, renumber);
    FUZZ_CHECK(out.close());
    definitions.close();
    if (!assembled) return 0;
    const std::string written = fuzz::read_file("out");

    tunecheck::findings found;
    tunecheck::list_check how;
    how.renumber = renumber;
    bool opened = false;
    recorder view;
    tunecheck::walk_definition_list("list.def", how, found, opened, view);
    FUZZ_CHECK(opened);

    std::string seen;
    for (const auto& line : view.lines) {
        seen += line.content;
        if (line.newline) seen += "\r\n";
        // A last line of nothing but CR bytes is read as an empty line, which writes nothing.
        if (line.content.empty() && !line.newline) continue;
        // Where it came from: the line it names, as the tools read that file.
        const auto source_file = files.find(line.file);
        FUZZ_CHECK(source_file != files.end());
        const std::string text = reference::as_read(source_file->second);
        const auto source_lines = reference::lines_of(text);
        FUZZ_CHECK(line.line >= 1 && line.line <= source_lines.size());
        const std::string_view source = source_lines[line.line - 1].content;
        FUZZ_CHECK(line.head <= line.content.size());
        const auto from = static_cast<std::ptrdiff_t>(line.head) + line.shift;
        FUZZ_CHECK(from >= 0 && static_cast<std::size_t>(from) <= source.size());
        FUZZ_CHECK(std::string_view(line.content).substr(line.head) ==
                   source.substr(static_cast<std::size_t>(from)));
    }
    FUZZ_CHECK(seen == written);

    // And the checks of that song list, table of symbols and all, run to its end on the same
    // files (the sanitizers of the fuzz build watch them).
    tunecheck::findings checked;
    bool checked_opened = false;
    tunecheck::check_definition_list("list.def", how, checked, checked_opened);
    FUZZ_CHECK(checked_opened);
    return 0;
}
