#pragma once

#include <cstddef>
#include <string_view>

// The line rules of the header generator, each written once. A song entry is 's', the number's
// digits, any separators, the name, a comma and fields that are not looked at: s001=title,1
// gives the symbol MUS_TITLE and the number 1.
namespace tunehdr {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 's' at position 0 and a decimal digit at position 1.
inline bool is_song_entry_line(std::string_view content) {
    return content.size() >= 2 && content[0] == 's' && is_digit(content[1]);
}

// "defi" at positions 2 to 5; positions 0 and 1 may hold anything. Such a line carries a
// #define behind one leading character.
inline bool is_header_line(std::string_view content) {
    return content.size() >= 6 && content.substr(2, 4) == "defi";
}

// Space, '=' and tab, and nothing else, stand between a song's number and its name.
inline bool is_separator(char c) { return c == ' ' || c == '=' || c == '\t'; }

// Upper case by bytes: every byte from 0x61 to 0x7F loses 0x20, so 'a' to 'z' become 'A' to 'Z',
// and '{' '|' '}' '~' and 0x7F become '[' '\' ']' '^' and '_'. Bytes from 0x80 up stay, yet a
// Shift_JIS character whose second byte lies from 0x61 to 0x7E does change.
inline char upper_ascii(char c) {
    auto byte = static_cast<unsigned char>(c);
    return static_cast<char>(byte >= 0x61 && byte <= 0x7F ? byte - 0x20 : byte);
}

// The digits without their leading zeros; all zeros leave a single "0".
std::string_view strip_leading_zeros(std::string_view digits);

// The first position at or after `from` that holds no separator (or the end).
std::size_t skip_separators(std::string_view line, std::size_t from);

// What goes in front of a name: "MUS_", unless the name, upper-cased, already begins with "MUS_"
// or "SE_" (so mus_intro and se_jump keep their own prefix, and seq gets one).
std::string_view name_prefix(std::string_view name);

// A song entry's two words: the symbol is `prefix`, then `name` upper-cased.
struct song_entry {
    std::string_view number;  // the digits without leading zeros
    std::string_view prefix;  // "MUS_" or nothing
    std::string_view name;    // as it stands in the line
};

// Finds the number and the name of a song entry line. The name runs from the first
// non-separator after the digits up to the first comma, or to the end of the line when there is
// none; separators inside or after the name stay. Neither part has a length bound, and nothing is
// copied.
song_entry convert_song_entry(std::string_view line);

// The symbol that mus_def.h defines for a song entry: its prefix, then its name upper-cased.
inline std::size_t symbol_size(const song_entry& entry) {
    return entry.prefix.size() + entry.name.size();
}
// Writes the symbol at `to`, which has room for symbol_size(entry) bytes; gives the byte after it.
char* write_symbol(char* to, const song_entry& entry);

}  // namespace tunehdr
