#pragma once

#include <cstdint>
#include <string>

// Every finding's stable code, as compilers name their diagnostics: printed with the finding in
// each form (gcc's "[TC0201]", Visual Studio's "error TC0201:") and listed in the manual page.
// A code keeps its meaning for good; a finding that goes leaves its code unused.
namespace tunecheck {

enum class finding_code : std::uint16_t {
    // Errors: tunecheck itself could not do its work.
    dependency_file_unwritten = 1,
    out_of_memory = 2,
    dependency_file_is_input = 3,
    dependency_file_cannot_name = 4,
    publish_failed = 5,
    sarif_unwritten = 6,
    // Errors: a file that tunelist or tunehdr cannot read whole.
    list_unopened = 101,
    fragment_unopened = 102,
    fragment_unnamed = 103,
    read_failed = 104,
    // Errors: a header that does not compile or binds a wrong number.
    no_comma = 201,
    no_name = 202,
    blank_in_symbol = 203,
    not_identifier = 204,
    symbol_redefined = 205,
    header_not_define = 206,
    // Errors: bytes that make a line lose its meaning, or hide lines.
    byte_order_mark = 301,
    utf16 = 302,
    nul_byte = 303,
    run_on_loses_line = 304,
    not_at_line_start = 305,
    cr_joins_lines = 306,
    cr_line_ends = 307,
    text_after_ctrl_z = 308,
    // Warnings: include lines and fragment names.
    include_case = 1001,
    include_at_line_start = 1002,
    position_8 = 1003,
    name_end_dropped = 1004,
    name_backslash = 1005,
    name_case_differs = 1006,
    fragment_not_a_file = 1007,
    // Warnings: likely mistakes in the song list that the tools accept.
    marker_in_list = 1101,
    capital_marker = 1102,
    include_in_fragment = 1103,
    capital_song_entry = 1104,
    field_overwritten = 1105,
    past_999 = 1106,
    same_number = 1107,
    placeholder_numbers = 1108,
    run_on = 1109,
};

// Codes below 1000 are errors, the others warnings.
inline bool is_error(finding_code code) { return static_cast<unsigned>(code) < 1000; }

// Codes below 200: a file that tunecheck, tunelist or tunehdr cannot read or write at all, so
// that the tool's run fails whatever the lists hold.
inline bool stops_the_run(finding_code code) { return static_cast<unsigned>(code) < 200; }

// What each code stands for, in a few words, as the manual page's table of codes says it: the
// rules of the SARIF log.
struct code_description {
    finding_code code;
    const char* text;
};
inline constexpr code_description code_descriptions[] = {
    {finding_code::dependency_file_unwritten, "the dependency file cannot be written"},
    {finding_code::out_of_memory, "memory ran out"},
    {finding_code::dependency_file_is_input, "a dependency file would take an input's place"},
    {finding_code::dependency_file_cannot_name, "the dependency file's reader cannot take a file's name"},
    {finding_code::publish_failed, "a file cannot be published, or its stamp written"},
    {finding_code::sarif_unwritten, "the SARIF log cannot be written"},
    {finding_code::list_unopened, "the definition list or song list cannot be opened"},
    {finding_code::fragment_unopened, "a fragment cannot be opened"},
    {finding_code::fragment_unnamed, "an include line names no fragment"},
    {finding_code::read_failed, "a file cannot be read to its end"},
    {finding_code::no_comma, "a song entry has no comma after its name"},
    {finding_code::no_name, "a song entry has no name"},
    {finding_code::blank_in_symbol, "a symbol holds a space or a tab"},
    {finding_code::not_identifier, "a symbol is not a C identifier"},
    {finding_code::symbol_redefined, "a symbol is defined again with another number"},
    {finding_code::header_not_define, "a header line's copy is not a #define directive"},
    {finding_code::byte_order_mark, "a file starts with a UTF-8 byte order mark"},
    {finding_code::utf16, "a file is saved as UTF-16"},
    {finding_code::nul_byte, "a line holds a NUL byte"},
    {finding_code::run_on_loses_line, "a line without a line feed swallows the next song entry, marker or header line"},
    {finding_code::not_at_line_start, "a song entry, marker, include or header line does not start its line"},
    {finding_code::cr_joins_lines, "a CR without a line feed joins a line to the one before"},
    {finding_code::cr_line_ends, "a file's lines end in a CR alone"},
    {finding_code::text_after_ctrl_z, "text after a Ctrl-Z is never read"},
    {finding_code::include_case, "a line reads as an include line in another case"},
    {finding_code::include_at_line_start, "\"include\" at position 0"},
    {finding_code::position_8, "position 8 of an include line holds no space"},
    {finding_code::name_end_dropped, "a fragment name ends in a space, tab or dot"},
    {finding_code::name_backslash, "a fragment name holds a backslash"},
    {finding_code::name_case_differs, "a fragment name differs in case from the disk's"},
    {finding_code::fragment_not_a_file, "a fragment that is no regular file is not read"},
    {finding_code::marker_in_list, "a marker line in the definition list"},
    {finding_code::capital_marker, "a marker with a capital S"},
    {finding_code::include_in_fragment, "an include line inside a fragment"},
    {finding_code::capital_song_entry, "a song entry with a capital S"},
    {finding_code::field_overwritten, "renumbering overwrites positions 1 to 3 that are no digits"},
    {finding_code::past_999, "a song number past 999"},
    {finding_code::same_number, "two symbols with the same number"},
    {finding_code::placeholder_numbers, "most song entries share a number: did you mean --renumber?"},
    {finding_code::run_on, "a line without a line feed runs on into a comment"},
};

// "TC" and four digits.
inline std::string code_id(finding_code code) {
    std::string id = "TC0000";
    for (unsigned n = static_cast<unsigned>(code), at = 5; n != 0 && at >= 2; n /= 10, --at)
        id[at] = static_cast<char>('0' + n % 10);
    return id;
}

}  // namespace tunecheck
