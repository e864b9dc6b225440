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

// "TC" and four digits.
inline std::string code_id(finding_code code) {
    std::string id = "TC0000";
    for (unsigned n = static_cast<unsigned>(code), at = 5; n != 0 && at >= 2; n /= 10, --at)
        id[at] = static_cast<char>('0' + n % 10);
    return id;
}

}  // namespace tunecheck
