#include "tunecheck/check_list.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "textio/text_stream.h"
#include "tunehdr/song_entry.h"
#include "tunelist/list_rules.h"

namespace tunecheck {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Where the bytes of a song list line came from: the line it starts with, and how the rules moved
// that line's bytes. A byte at position p of the song list line, past the `head` that the rules
// wrote and within the `first_piece` bytes of that line, stands in column p + shift + 1 of the
// line as written. A line without a line feed is continued by the next one.
struct line_origin {
    place where;
    std::size_t head = 0;
    std::ptrdiff_t shift = 0;
    std::size_t first_piece = none;

    place at(std::size_t position) const {
        place p = where;
        if (position >= head && position < first_piece)
            p.column = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) + shift) + 1;
        return p;
    }
};

bool is_identifier_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A copied header line that the C preprocessor takes for a #define of a name: spaces or tabs may
// stand around the '#', and a space or tab must follow "define".
bool is_define_directive(std::string_view copy) {
    std::size_t i = 0;
    while (i < copy.size() && is_blank(copy[i])) ++i;
    if (i == copy.size() || copy[i] != '#') return false;
    ++i;
    while (i < copy.size() && is_blank(copy[i])) ++i;
    if (copy.substr(i, 6) != "define") return false;
    i += 6;
    if (i == copy.size() || !is_blank(copy[i])) return false;
    while (i < copy.size() && is_blank(copy[i])) ++i;
    return i < copy.size() && is_identifier_byte(copy[i]) && !tunehdr::is_digit(copy[i]);
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

std::string byte_name(char c) {
    static const char hex[] = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
    return std::string("the byte 0x") + hex[byte >> 4] + hex[byte & 15];
}

// The song list as tunehdr reads it: song entries and header lines, and what their #define
// lines would bind.
class song_list_checks {
public:
    explicit song_list_checks(findings& found) : found_(found) {}

    void check(std::string_view line, const line_origin& origin) {
        if (tunehdr::is_song_entry_line(line)) {
            check_song_entry(line, origin);
        } else if (line.size() >= 2 && line[0] == 'S' && tunehdr::is_digit(line[1])) {
            found_.warning(origin.at(0), "song entry starts with a capital 'S', which mus_def.h "
                                         "leaves out and renumbering passes over");
        } else if (tunehdr::is_header_line(line) && !is_define_directive(line.substr(1))) {
            found_.error(origin.at(1), "header line's copy " + quoted(line.substr(1)) +
                                           " is not a #define directive, and mus_def.h gets it "
                                           "as it stands");
        }
    }

private:
    struct defined {
        std::string other;  // the number of a symbol, or the symbol of a number
        place where;
    };

    void check_song_entry(std::string_view line, const line_origin& origin) {
        const tunehdr::song_entry entry = tunehdr::convert_song_entry(line);
        const std::size_t name_at = static_cast<std::size_t>(entry.name.data() - line.data());
        const bool comma = name_at + entry.name.size() < line.size();
        std::string symbol = std::string(entry.prefix) + std::string(entry.name);
        tunehdr::to_upper_ascii(symbol.data(), symbol.size());
        const std::string number(entry.number);

        if (entry.name.empty()) {
            found_.error(origin.at(name_at), "song entry has no name, and mus_def.h would define "
                                             "'MUS_'");
            return;
        }
        if (!comma) {
            found_.error(origin.at(name_at),
                         "song entry has no comma after its name, and the symbol " +
                             quoted(symbol) + " takes the rest of the line");
        } else if (std::size_t bad = first_non_identifier(symbol); bad != none) {
            const std::size_t in_line = name_at + bad - entry.prefix.size();
            if (is_blank(symbol[bad])) {
                std::string body(symbol.substr(bad));
                while (!body.empty() && is_blank(body.front())) body.erase(0, 1);
                body += ' ';
                body += number;
                std::string text = "symbol " + quoted(symbol) + " holds a " +
                                   (symbol[bad] == ' ' ? "space" : "tab") +
                                   ", and mus_def.h would define " + quoted(symbol.substr(0, bad)) +
                                   " as " + quoted(body);
                if (tunehdr::is_digit(body.front())) text += " (is a comma missing?)";
                found_.error(origin.at(in_line), text);
            } else {
                found_.error(origin.at(in_line), "symbol " + quoted(symbol) +
                                                     " is not a C identifier: it holds " +
                                                     byte_name(symbol[bad]));
            }
        }

        const place here = origin.at(name_at);
        auto [symbol_seen, new_symbol] = symbols_.try_emplace(symbol, defined{number, here});
        if (!new_symbol && symbol_seen->second.other != number) {
            found_.error(here, "symbol " + quoted(symbol) + " is defined again, as " + number +
                                   " (first as " + symbol_seen->second.other + ")");
            found_.note(symbol_seen->second.where,
                        quoted(symbol) + " is first defined here, as " + symbol_seen->second.other);
        }
        auto [number_seen, new_number] = numbers_.try_emplace(number, defined{symbol, here});
        if (!new_number && number_seen->second.other != symbol) {
            found_.warning(here, "symbols " + quoted(number_seen->second.other) + " and " +
                                     quoted(symbol) + " have the same number, " + number);
            found_.note(number_seen->second.where,
                        quoted(number_seen->second.other) + " has the number " + number + " here");
        }
    }

    static std::size_t first_non_identifier(std::string_view symbol) {
        for (std::size_t i = 0; i < symbol.size(); ++i)
            if (!is_identifier_byte(symbol[i])) return i;
        return none;
    }

    findings& found_;
    std::unordered_map<std::string, defined> symbols_;
    std::unordered_map<std::string, defined> numbers_;
};

// The song list line by line as tunelist writes it: a line without a line feed runs on into the
// next line written.
class song_list_lines {
public:
    explicit song_list_lines(findings& found) : found_(found), checks_(found) {}

    void add(std::string_view content, bool newline, const line_origin& origin) {
        if (!open_) {
            if (newline) {
                checks_.check(content, origin);
                return;
            }
            open_ = true;
            said_ = false;
            joined_.assign(content);
            open_origin_ = origin;
            open_origin_.first_piece = content.size();
            return;
        }
        if (!said_) {
            found_.warning(open_origin_.where, "this line has no line feed, so the next line of "
                                               "the song list runs on from it");
            said_ = true;
        }
        joined_ += content;
        if (newline) {
            checks_.check(joined_, open_origin_);
            open_ = false;
        }
    }

    // The end of the song list.
    void finish() {
        if (open_) checks_.check(joined_, open_origin_);
        open_ = false;
    }

private:
    findings& found_;
    song_list_checks checks_;
    bool open_ = false;
    bool said_ = false;
    std::string joined_;
    line_origin open_origin_;
};

std::string display_name(std::string_view name, bool absolute) {
    return absolute ? textio::absolute_name(name) : std::string(name);
}

// The checks of a definition-list line that tunelist copies as it stands.
void check_copied_line(std::string_view line, const place& here, findings& found) {
    constexpr std::string_view include = "include";
    if (line.size() >= 8 && equal_ignoring_case(line.substr(1, 7), include)) {
        place at = here;
        at.column = 2;
        found.warning(at, quoted(line.substr(0, 8)) + " is not an include line: \"include\" must "
                                                      "stand in lower case at positions 1 to 7, so "
                                                      "this line is copied as it stands");
    } else if (line.size() >= 7 && equal_ignoring_case(line.substr(0, 7), include) &&
               (line.size() == 7 || is_blank(line[7]))) {
        place at = here;
        at.column = 1;
        found.warning(at, "\"include\" at the start of a line is not an include line (one "
                          "character, such as '#', must come before it), so this line is copied "
                          "as it stands");
    } else if (tunelist::is_marker_line(line)) {
        place at = here;
        at.column = 1;
        found.warning(at, "marker lines take effect only in fragments: this one is copied as it "
                          "stands, and mus_def.h leaves it out");
    }
}

// The checks of an include line itself.
void check_include_line(std::string_view line, std::string_view name, const place& here,
                        findings& found) {
    place at_name = here;
    at_name.column = 10;
    if (line.size() > 8 && !is_blank(line[8])) {
        place at = here;
        at.column = 9;
        found.warning(at, "position 8 holds " + byte_name(line[8]) +
                              ", not a space, and is passed over: the fragment's name is " +
                              quoted(name));
    }
    if (!name.empty()) {
        const char last = name.back();
        if (last == ' ' || last == '\t' || last == '.') {
            std::string_view trimmed = name;
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '.'))
                trimmed.remove_suffix(1);
            found.warning(at_name, "fragment name " + quoted(name) + " ends in a " +
                                       (last == ' ' ? "space" : last == '\t' ? "tab" : "dot") +
                                       ", which Windows drops" +
                                       (last == '\t' ? "" : " (it opens " + quoted(trimmed) + ")"));
        }
    }
}

bool has_three_digits(std::string_view line) {
    return line.size() >= 4 && tunehdr::is_digit(line[1]) && tunehdr::is_digit(line[2]) &&
           tunehdr::is_digit(line[3]);
}

}  // namespace

std::vector<std::string> check_definition_list(const std::string& list_name, const list_check& how,
                                               findings& found, bool& opened) {
    std::vector<std::string> fragments;
    const std::string list_shown = list_name;
    textio::text_input definitions;
    opened = definitions.open(list_name);
    if (!opened) {
        found.error(place{list_shown, 0, 0}, "cannot open the definition list");
        return fragments;
    }
    std::unordered_set<std::string> named;
    song_list_lines song_list(found);
    std::int32_t counter = 0;
    textio::text_input fragment;
    textio::text_line line;
    std::size_t number = 0;
    while (definitions.next_line(line)) {
        ++number;
        const std::string_view content = line.content();
        const place here{list_shown, number, 0};
        if (!tunelist::is_include_line(content)) {
            check_copied_line(content, here, found);
            song_list.add(content, line.newline, line_origin{here});
            continue;
        }
        const std::string_view name = tunelist::fragment_name(content);
        check_include_line(content, name, here, found);
        place at_name = here;
        at_name.column = 10;
        if (name.empty()) {
            found.error(at_name, "include line names no fragment, and tunelist stops here");
            continue;
        }
        if (named.insert(std::string(name)).second) fragments.emplace_back(name);
        if (!fragment.open(name)) {
            found.error(at_name, "cannot open fragment " + quoted(name) + ", and tunelist stops here");
            continue;
        }
        const std::string fragment_shown = display_name(name, how.absolute_names);
        std::size_t fragment_number = 0;
        textio::text_line fragment_line;
        while (fragment.next_line(fragment_line)) {
            ++fragment_number;
            const std::string_view written = fragment_line.content();
            const place there{fragment_shown, fragment_number, 0};
            place at_start = there;
            at_start.column = 1;
            if (written.size() >= 2 && written[0] == 'S' && written[1] == '*') {
                found.warning(at_start, "'S*' is not a marker: a marker starts with a lower-case 's*'");
            } else if (tunelist::is_include_line(written)) {
                found.warning(at_start, "include lines are expanded only in the definition list: "
                                        "this one is copied into the song list as it stands");
            }
            line_origin origin{there};
            tunelist::line_edit edit;
            const bool marker = tunelist::is_marker_line(written);
            if (!tunelist::apply_fragment_rules(written, counter, how.renumber, edit)) {
                song_list.add(written, fragment_line.newline, origin);
                continue;
            }
            std::string assembled(edit.head_text());
            assembled += written.substr(edit.keep_from);
            origin.head = edit.head_size;
            origin.shift = static_cast<std::ptrdiff_t>(edit.keep_from) -
                           static_cast<std::ptrdiff_t>(edit.head_size);
            if (!marker && !has_three_digits(written)) {
                found.warning(at_start, "renumbering writes the song number over positions 1 to 3, "
                                        "which do not hold three digits: the line becomes " +
                                            quoted(assembled));
            }
            if (!marker && counter > 999) {
                found.warning(at_start, "song number " + std::to_string(counter) +
                                            " is past 999 and does not fit the three-digit field");
            }
            song_list.add(assembled, fragment_line.newline, origin);
        }
        if (fragment.failed())
            found.error(at_name, "cannot read fragment " + quoted(name) + " to its end, and "
                                 "tunelist stops here");
        fragment.close();
    }
    if (definitions.failed()) found.error(place{list_shown, number + 1, 0}, "cannot read further");
    song_list.finish();
    return fragments;
}

bool check_song_list(const std::string& list_name, findings& found) {
    textio::text_input list;
    if (!list.open(list_name)) {
        found.error(place{list_name, 0, 0}, "cannot open the song list");
        return false;
    }
    song_list_lines song_list(found);
    textio::text_line line;
    std::size_t number = 0;
    while (list.next_line(line)) {
        ++number;
        song_list.add(line.content(), line.newline, line_origin{place{list_name, number, 0}});
    }
    if (list.failed()) found.error(place{list_name, number + 1, 0}, "cannot read further");
    song_list.finish();
    return !list.failed();
}

}  // namespace tunecheck
