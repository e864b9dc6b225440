/*
 * Splits a song entry line into its number, prefix and name by the plain rules and writes the
 * upper-cased symbol. convert_song_entry takes the digits from position 1, skips the separators
 * after them, and ends the name at the first comma or the line's end. Its number and name are
 * views into the line, so the line must outlive the entry.
 */
#include "tunehdr/song_entry.h"

#include <algorithm>

namespace tunehdr {

char* write_symbol(char* to, const song_entry& entry) {
    // No prefix is a view of nothing at all, which no copy may be given.
    if (!entry.prefix.empty()) to = std::copy(entry.prefix.begin(), entry.prefix.end(), to);
    for (char c : entry.name) *to++ = upper_ascii(c);
    return to;
}

std::string_view strip_leading_zeros(std::string_view digits) {
    std::size_t zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
    return digits.substr(zeros);
}

std::size_t skip_separators(std::string_view line, std::size_t from) {
    std::size_t p = std::min(from, line.size());
    while (p < line.size() && is_separator(line[p])) ++p;
    return p;
}

std::string_view name_prefix(std::string_view name) {
    auto begins_with = [name](std::string_view prefix) {
        if (name.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (upper_ascii(name[i]) != prefix[i]) return false;
        return true;
    };
    // The match ignores case, so "mus_x" and "Se_y" take no prefix; a name shorter than the prefix
    // never matches.
    return begins_with("MUS_") || begins_with("SE_") ? std::string_view() : std::string_view("MUS_");
}

song_entry convert_song_entry(std::string_view line) {
    std::size_t end = 1;
    while (end < line.size() && is_digit(line[end])) ++end;
    const std::size_t from = skip_separators(line, end);
    const std::size_t comma = line.find(',', from);
    const std::string_view name =
        line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    return {strip_leading_zeros(line.substr(1, end - 1)), name_prefix(name), name};
}

}  // namespace tunehdr
