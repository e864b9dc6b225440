#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the new files of published outputs are named while they are unfinished: beside the output,
// hidden where dot files are, saying what they are and which process writes them, so that a later
// run can tell the ones whose writer is gone and remove them.
namespace textio::os {

// The new file's name: beside the output, hidden where dot files are, and saying what it is and
// which process writes it. The output's own name is cut short so that the whole stays within a
// file name's limit.
inline constexpr std::size_t longest_leaf = 160;

inline std::string unfinished_prefix(std::string_view leaf) {
    if (leaf.size() > longest_leaf) leaf = leaf.substr(0, longest_leaf);
    std::string prefix = ".";
    prefix.append(leaf);
    prefix += ".tunetools-unfinished-";
    return prefix;
}

inline std::string unfinished_name(std::string_view leaf, unsigned long process, unsigned number) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = unfinished_prefix(leaf);
    name += std::to_string(process);
    name += '-';
    for (int i = 0; i < 6; ++i, number /= 36) name += digits[number % 36];
    return name;
}

// The process that an unfinished file's name says wrote it, or 0 for a name of another form.
inline unsigned long writer_of(std::string_view entry, std::string_view prefix) {
    if (entry.substr(0, prefix.size()) != prefix) return 0;
    unsigned long process = 0;
    std::size_t i = prefix.size();
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i)
        process = process * 10 + static_cast<unsigned long>(entry[i] - '0');
    return i < entry.size() && entry[i] == '-' ? process : 0;
}

// A different number at every try, in every process.
inline unsigned next_number(unsigned seed) {
    static unsigned state = 0;
    state = state * 1664525u + 1013904223u + seed;
    return state;
}

}  // namespace textio::os
