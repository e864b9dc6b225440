#include "tunelist/assemble_list.h"

#include <cstring>

#include "textio/line_loops.h"
#include "textio/report.h"
#include "tunelist/list_rules.h"

namespace tunelist {

using textio::text_line;

std::optional<std::string> refuse_output(textio::text_input& definitions, const char* output_name) {
    const textio::file_id output = textio::identify(output_name);
    if (!output.regular) return std::nullopt;
    const textio::file_id list = definitions.file();
    if (textio::same_file(output, list)) return output_name;
    if (!list.regular) {
        // A list that cannot be read twice is checked at each include line instead, against the
        // output as it was before the run, which a published output leaves untouched until the
        // end. An output written in place would be emptied before that: the list is read whole
        // first, and checked here.
        if (!textio::text_output::writes_in_place(output_name)) return std::nullopt;
        if (!definitions.read_whole_first()) return definitions.name();
    }

    bool names_output = false;
    const bool read = definitions.read_lines([&](const text_line& line) {
        if (is_include_line(line.content()))
            names_output = textio::same_file(output, textio::identify(fragment_name(line.content())));
        return !names_output;
    });
    if (names_output) return output_name;
    if (!read || !definitions.rewind()) return definitions.name();
    return std::nullopt;
}

namespace {

// Writes a fragment line as the edit leaves it. When the new head is no longer than what it
// replaces, it goes into the line's own bytes, so the line still leaves as one unbroken run.
void write_edited(textio::text_output& out, textio::line_writer& lines, text_line& line,
                  const line_edit& edit) {
    if (edit.head_size <= edit.keep_from) {
        std::size_t from = edit.keep_from - edit.head_size;
        std::memcpy(line.data + from, edit.head.data(), edit.head_size);
        lines.write_line(line, from);
    } else {
        out.write_bytes(edit.head_text());
        lines.write_line(line, edit.keep_from);
    }
}

// Renumbers a song entry whose next number fills the three-digit field, where the line stands;
// false for every other line, which apply_fragment_rules() then takes.
//
// Why this exists: nearly every fragment line is such an entry, and taking them through
// apply_fragment_rules() and its line_edit costs the assembly about a fifth more instructions a
// byte (bench/run.py, 10 MB: 3.9 against 3.2), past its budget. It restates that one case of the
// rules (no marker, renumbering on, a line long enough for the field, a number below 1000) and is
// held to the plain model of the tests and the fuzzers.
TEXTIO_INLINE inline bool renumber_in_place(text_line& line, std::int32_t& counter, bool renumber) {
    if (!renumber || line.content_size < 4 || line.data[0] != 's' || line.data[1] == '*' ||
        counter >= 999)
        return false;
    ++counter;
    std::memcpy(line.data, three_digit_heads[static_cast<std::size_t>(counter)].data(), 4);
    return true;
}

// Opens a fragment. A fragment that is the output file is refused before a line of it is used.
bool open_fragment(textio::text_input& fragment, std::string_view name, const textio::file_id& output) {
    if (!fragment.open(name)) return false;
    if (textio::same_file(output, fragment.file())) {
        fragment.close();
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> assemble_list(textio::text_input& definitions,
                                              textio::text_output& out, bool renumber) {
    const textio::file_id output = out.target();
    textio::text_input fragment;
    std::int32_t counter = 0;
    std::optional<std::string_view> failure;

    // A fragment line whose edit keeps its length is edited where it stands, and goes out with
    // the lines around it; any other edit waits in `pending` for write_pending.
    line_edit pending;
    auto edit_in_place = [&counter, &pending, renumber](text_line& line) TEXTIO_INLINE {
        if (renumber_in_place(line, counter, renumber)) return true;
        line_edit edit;
        if (!apply_fragment_rules(line.content(), counter, renumber, edit)) return true;
        if (edit.head_size != edit.keep_from) {
            pending = edit;
            return false;
        }
        std::memcpy(line.data, edit.head.data(), edit.head_size);
        return true;
    };
    auto write_pending = [&](text_line& line, textio::line_writer& lines) {
        write_edited(out, lines, line, pending);
        return true;
    };

    auto expand_include = [&](text_line& line, textio::line_writer&) {
        std::string_view name = fragment_name(line.content());
        if (!open_fragment(fragment, name, output)) {
            failure = name;
            return false;
        }
        textio::print_message("include ");
        textio::print_message(name);
        textio::print_message("\n");
        bool fragment_read = textio::copy_lines(fragment, out, edit_in_place, write_pending);
        fragment.close();
        if (!fragment_read) failure = name;
        return fragment_read;
    };
    bool read = textio::copy_lines(
        definitions, out, [](text_line& line) { return !is_include_line(line.content()); },
        expand_include);
    if (!read && !failure) failure = definitions.name();
    return failure;
}

}  // namespace tunelist
