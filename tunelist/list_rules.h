#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The line rules of the song list assembler, each written once. They look at a line's content
// (the line without its line feed) and never at anything beyond its start, whatever the line's
// length. The rules that run on every fragment line are inline, so that the copy loop folds
// them in.
namespace tunelist {

// Where the parts of an include line stand: the word at positions 1 to 7, position 8 skipped
// unseen, the fragment's name from position 9 on.
constexpr std::string_view include_word = "include";
constexpr std::size_t include_word_at = 1;
constexpr std::size_t skipped_position = include_word_at + include_word.size();
constexpr std::size_t fragment_name_at = skipped_position + 1;

// A definition-list line that names a fragment: "include" at positions 1 to 7. Position 0 may
// hold anything; a line with the word at position 0 is not an include line.
inline bool is_include_line(std::string_view content) {
    return content.size() >= skipped_position && content[include_word_at] == include_word[0] &&
           std::memcmp(content.data() + include_word_at, include_word.data(), include_word.size()) == 0;
}

// The fragment an include line names: everything from position 9 to the end of the content,
// untrimmed. Position 8 is skipped unseen; a line that ends before position 9 names the empty
// fragment.
inline std::string_view fragment_name(std::string_view include_line) {
    return include_line.substr(std::min(fragment_name_at, include_line.size()));
}

// A fragment line that pins the song counter: 's' then '*'.
inline bool is_marker_line(std::string_view content) {
    return content.size() >= 2 && content[0] == 's' && content[1] == '*';
}

// The song counter's highest value; marker numbers and the counter stop there.
constexpr std::int32_t counter_limit = 2147483647;

// How a rule changes a line: the line goes out as `head`, then the content from `keep_from` on,
// then its line end. The line end is never touched. An edit whose head is as long as what it
// replaces leaves the line's length as it was.
struct line_edit {
    std::array<char, 12> head;  // 's' and the ten digits of the largest counter
    std::size_t head_size;
    std::size_t keep_from;

    std::string_view head_text() const { return {head.data(), head_size}; }
};

// A marker line sets the counter to the digit run after the '*' (none reads as 0) and loses its
// '*': s*010=title,1 goes out as s010=title,1 with the counter at 10.
void apply_marker_line(std::string_view content, std::int32_t& counter, line_edit& edit);

// "s000" to "s999": the heads of the song entries whose number fills the field exactly. A lookup
// costs the copy loop far less than dividing by ten.
inline constexpr auto three_digit_heads = [] {
    std::array<std::array<char, 4>, 1000> heads{};
    for (int n = 0; n < 1000; ++n)
        heads[n] = {'s', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                    static_cast<char>('0' + n % 10)};
    return heads;
}();

// Advances the counter and writes it into the fixed field at positions 1 to 3, zero-padded to
// three digits. Whatever the field held goes, separators included (s12=x,1 at counter 12 becomes
// s013x,1); a number of four or more digits is written whole, its further digits pushed in after
// the field, so no two songs share a number. A line shorter than the field becomes 's' and the
// number.
inline void renumber_song_line(std::string_view content, std::int32_t& counter, line_edit& edit) {
    if (counter < counter_limit) ++counter;
    if (counter < 1000) {
        std::memcpy(edit.head.data(), three_digit_heads[static_cast<std::size_t>(counter)].data(), 4);
        edit.head_size = 4;
    } else {
        edit.head[0] = 's';
        auto done = std::to_chars(edit.head.data() + 1, edit.head.data() + edit.head.size(), counter);
        edit.head_size = static_cast<std::size_t>(done.ptr - edit.head.data());
    }
    edit.keep_from = std::min<std::size_t>(4, content.size());
}

// The first rule that holds for a fragment line: a marker line, or (with renumbering on) any
// line starting with lower-case 's'. False, with `edit` untouched, when the line goes out
// unchanged.
inline bool apply_fragment_rules(std::string_view content, std::int32_t& counter, bool renumber,
                                 line_edit& edit) {
    if (content.empty() || content[0] != 's') return false;
    if (is_marker_line(content)) {
        apply_marker_line(content, counter, edit);
        return true;
    }
    if (!renumber) return false;
    renumber_song_line(content, counter, edit);
    return true;
}

}  // namespace tunelist
