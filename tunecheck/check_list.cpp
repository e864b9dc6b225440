#include "tunecheck/check_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "textio/file_names.h"
#include "textio/line_loops.h"
#include "textio/text_input.h"
#include "tunecheck/hidden_bytes.h"
#include "tunecheck/include_names.h"
#include "tunecheck/song_table.h"
#include "tunehdr/define_sse2.h"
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

// The bytes of a C identifier, one entry each, as every song entry's symbol is checked.
constexpr auto identifier_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                              (c >= '0' && c <= '9') || c == '_';
    return table;
}();

bool is_identifier_byte(char c) { return identifier_bytes[static_cast<unsigned char>(c)]; }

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

std::string byte_name(char c) {
    static const char hex[] = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
    return std::string("the byte 0x") + hex[byte >> 4] + hex[byte & 15];
}

// Which file a line stands in, for what the tools make of it: include lines count in the
// definition list only, markers in fragments only.
enum class file_role { definition_list, fragment, song_list };

// What a line is to the tools where it stands: the name of its kind, or null for a line that
// they pass over (a comment, a blank line).
TEXTIO_INLINE inline const char* kind_of(std::string_view line, file_role role) {
    if (role == file_role::definition_list && tunelist::is_include_line(line))
        return "include line";
    if (role == file_role::fragment && tunelist::is_marker_line(line)) return "marker";
    if (tunehdr::is_song_entry_line(line)) return "song entry";
    if (tunehdr::is_header_line(line)) return "header line";
    return nullptr;
}

// What the tools make of a line of that kind when they do not see it as one.
std::string lost(const char* kind, std::string_view line) {
    const std::string_view kind_name = kind;
    std::string text = "the " + std::string(kind_name) + " " + quoted(line);
    if (kind_name == "include line") return text + " includes nothing";
    if (kind_name == "marker")
        return text + " sets no song number, and its song is left out of mus_def.h";
    return text + " is left out of mus_def.h";
}

// Bytes that editors, spreadsheets and joined files leave at the start of a line, where a reader
// sees nothing or nothing that counts: how many there are, and what they are in words ("a tab",
// "2 spaces and a quote").
struct line_lead {
    std::size_t size = 0;
    std::string words;
};

line_lead lead_of(std::string_view line) {
    struct kind {
        std::string_view bytes;
        const char* one;
        const char* many;
    };
    static constexpr kind kinds[] = {
        {" ", "a space", "spaces"},
        {"\t", "a tab", "tabs"},
        {"\"", "a quote", "quotes"},
        {"\xEF\xBB\xBF", "a byte order mark", "byte order marks"},
        {"\xC2\xA0", "a no-break space", "no-break spaces"},
        {"\xE3\x80\x80", "a full-width space", "full-width spaces"},
        {"\x81\x40", "a full-width space", "full-width spaces"},
    };
    line_lead lead;
    const kind* last = nullptr;
    std::size_t repeats = 0;
    std::size_t groups = 0;
    auto say_group = [&] {
        if (!last || groups > 2) return;
        if (groups == 2) lead.words += " and ";
        lead.words += repeats == 1 ? last->one : std::to_string(repeats) + " " + last->many;
    };
    for (bool more = true; more;) {
        more = false;
        for (const kind& k : kinds) {
            if (line.substr(lead.size, k.bytes.size()) != k.bytes) continue;
            if (last && std::string_view(last->one) == k.one) {
                ++repeats;
            } else {
                say_group();
                last = &k;
                repeats = 1;
                ++groups;
            }
            lead.size += k.bytes.size();
            more = true;
            break;
        }
    }
    say_group();
    if (groups > 2) lead.words += " and more";
    return lead;
}

// The kind of line that stands after a lead: a song entry or a marker must start right after it;
// include and header lines keep one character of their own before their word.
const char* kind_after(std::string_view line, std::size_t lead, file_role role) {
    if (const char* kind = kind_of(line.substr(lead), role)) return kind;
    if (lead == 0) return nullptr;
    const std::string_view from_one_before = line.substr(lead - 1);
    if (role == file_role::definition_list && tunelist::is_include_line(from_one_before))
        return "include line";
    if (tunehdr::is_header_line(from_one_before)) return "header line";
    return nullptr;
}

place at_column(const place& where, std::size_t column) {
    place p = where;
    p.column = column;
    return p;
}

// The checks of a file's own bytes, line by line as the tools read them: what an editor saved
// that the tools read otherwise than the writer meant.
class file_bytes {
public:
    file_bytes(file_role role, findings& found) : role_(role), found_(found) {}

    // A line of `file`, which looks for NUL bytes. Most lines are of a kind that the tools see
    // where they stand, in a file that gives no cause to look closer.
    TEXTIO_INLINE void check(std::string_view line, const place& here, const textio::text_input& file) {
        if (plain(here.line, file) && kind_of(line, role_)) return;
        look_closer(line, place(here), file);
    }

    // Whether line `number` of `file` is looked at closer only when it is of no kind that the
    // tools see where it stands.
    TEXTIO_INLINE bool plain(std::size_t number, const textio::text_input& file) const {
        return number != 1 && !utf16_ && (!file.holds_nul() || nul_said_);
    }

private:
    TEXTIO_NOINLINE void look_closer(std::string_view line, place here, const textio::text_input& file) {
        if (here.line == 1 && check_first_line(line, here)) return;
        if (utf16_) return;
        if (!nul_said_ && file.holds_nul()) {
            if (std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
                found_.report(finding_code::nul_byte, at_column(here, nul + 1),
                              "line holds a NUL byte, which no text editor writes: tunelist and "
                              "tunehdr pass it on into the song list and mus_def.h as it stands "
                              "(is the file damaged, or not text?)");
                nul_said_ = true;
            }
        }
        if (kind_of(line, role_)) return;
        const line_lead lead = lead_of(line);
        if (lead.size == 0) return;
        if (const char* kind = kind_after(line, lead.size, role_)) {
            const std::string_view rest = line.substr(lead.size);
            found_.report(finding_code::not_at_line_start, at_column(here, lead.size + 1),
                          lost(kind, rest) + ": it stands after " + lead.words +
                              ", and the tools look for it at the very start of the line");
        }
    }

public:
    // The CR bytes that end no line and the text after a Ctrl-Z, which the tools' reading hides:
    // looked for once a file has been read, in a file whose reading hid bytes.
    void check_hidden(const std::string& name, const std::string& shown) {
        hidden_bytes hidden;
        if (!read_hidden_bytes(name, hidden)) return;
        if (hidden.lines_end_in_cr()) {
            const auto& first = hidden.joining_crs.front();
            found_.report(finding_code::cr_line_ends, place{shown, first.line, first.column},
                          "lines of this file end in a CR alone (as classic Mac OS saved them), "
                          "which tunelist and tunehdr drop, so its lines run together into one: "
                          "save it with LF or CR LF line ends");
        } else {
            for (const auto& cr : hidden.joining_crs) {
                const char* kind = kind_after(cr.joined, lead_of(cr.joined).size, role_);
                if (!kind) continue;
                found_.report(
                    finding_code::cr_joins_lines, place{shown, cr.line, cr.column},
                    "a CR without a line feed ends no line for tunelist and tunehdr, so " +
                        lost(kind, cr.joined) + ": it joins the line before it");
            }
        }
        if (hidden.text_after_ctrl_z) {
            const std::size_t n = hidden.lines_after_ctrl_z;
            found_.report(finding_code::text_after_ctrl_z,
                          place{shown, hidden.ctrl_z_line, hidden.ctrl_z_column},
                          "a Ctrl-Z byte (0x1A) ends the file for tunelist and tunehdr: " +
                              std::string(n == 1 ? "the line" : std::to_string(n) + " lines") +
                              " after it, from " + quoted(hidden.first_after_ctrl_z) +
                              (n == 1 ? ", is" : ", are") + " never read");
        }
    }

private:
    // A byte order mark, or a file saved as UTF-16: true when the file's lines mean nothing more
    // to the tools than that.
    TEXTIO_NOINLINE bool check_first_line(std::string_view line, const place& here) {
        const place start = at_column(here, 1);
        const bool mark16 = line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF";
        const bool nul_beside_text = line.size() >= 2 && (line[0] == '\0') != (line[1] == '\0');
        if (mark16 || nul_beside_text) {
            found_.report(finding_code::utf16, start,
                          "file is saved as UTF-16 (\"Unicode\" in Notepad), and tunelist and "
                          "tunehdr read bytes: every line holds NUL bytes, and no song "
                          "entry, marker, include line or header line in it counts; save it "
                          "as UTF-8 without a byte order mark, or as Shift_JIS");
            utf16_ = true;
            return true;
        }
        if (line.substr(0, 3) != "\xEF\xBB\xBF") return false;
        std::string text =
            "file starts with a UTF-8 byte order mark (the bytes EF BB BF), which "
            "tunelist and tunehdr read as part of its first line";
        const line_lead lead = lead_of(line);
        if (const char* kind = kind_after(line, lead.size, role_))
            text += ", so " + lost(kind, line.substr(lead.size));
        found_.report(finding_code::byte_order_mark, start,
                      text + ": save it as UTF-8 without a byte order mark");
        return true;
    }

    file_role role_;
    findings& found_;
    bool utf16_ = false;
    bool nul_said_ = false;
};

// The song list as tunehdr reads it: song entries and header lines, and what their #define
// lines would bind. The quick look keeps no more of the song entries than it takes to know
// whether a symbol or a number comes again, which it counts as a finding.
template <bool quick>
class song_list_checks {
public:
    song_list_checks(findings& found, bool before_renumbering)
        : found_(found), before_renumbering_(before_renumbering) {}

    // A line of the song list; `cr_follows` where a CR and a line's slack follow its bytes.
    TEXTIO_INLINE void check(std::string_view line, const line_origin& origin, bool cr_follows) {
        if (tunehdr::is_song_entry_line(line)) {
            if (!cr_follows || !check_clean_song_entry(line, origin)) check_song_entry(line, origin);
        } else if (line.size() >= 2 && line[0] == 'S' && tunehdr::is_digit(line[1])) {
            found_.report(finding_code::capital_song_entry, origin.at(0),
                          "song entry starts with a capital 'S', which mus_def.h "
                          "leaves out and renumbering passes over");
        } else if (tunehdr::is_header_line(line) && !is_define_directive(line.substr(1))) {
            found_.report(finding_code::header_not_define, origin.at(1),
                          "header line's copy " + quoted(line.substr(1)) +
                              " is not a #define directive, and mus_def.h gets it "
                              "as it stands");
        }
    }

    // The end of the song list. A list checked without renumbering whose entries mostly share
    // one number (a placeholder such as s000, as lists are written for renumbering) gets one
    // finding for it, in place of a warning for every entry that shares it.
    void finish() {
        // The quick look has counted every number met again already.
        if constexpr (!quick) {
            settle_placeholders();
            for (const std::string& number : placeholders_) {
                const song_table::record& seen = *table_.find_number(number);
                found_.report(finding_code::placeholder_numbers, where(seen),
                              std::to_string(seen.entries()) + " of the " + std::to_string(entries_) +
                                  " song entries have the number " + number +
                                  ", as entries have before they are renumbered: did you mean "
                                  "--renumber (tunelist with its third word)?");
            }
        }
    }

private:
    // A place as the tables keep it: its file among those met so far.
    TEXTIO_INLINE std::uint32_t file_of(const place& p) {
        if (p.file.data() != last_file_.data() || p.file.size() != last_file_.size()) {
            files_.push_back(p.file);
            last_file_ = p.file;
            last_file_index_ = static_cast<std::uint32_t>(files_.size() - 1);
        }
        return last_file_index_;
    }
    place where(const song_table::record& r) const {
        return place{files_[r.file], r.line, r.column};
    }

    // A song entry that a CR follows, the sixteen-byte way: true when its symbol is a C
    // identifier and a comma ends its name, and its symbol and number have been met; false for
    // the plain way to check it.
    TEXTIO_INLINE bool check_clean_song_entry(std::string_view line, const line_origin& origin) {
#ifdef TUNEHDR_DEFINE_SSE2
        tunehdr::song_entry_sse2 parts;
        std::string_view symbol;
        if (!scan_clean_song_entry(line, parts, symbol)) return false;
        const place here = origin.at(parts.name_at);
        if constexpr (quick) {
            // A value is worked out for numbers of up to eight digits, zeros and all.
            if (parts.has_value) {
                if (!table_.meet(symbol, parts.value)) met_again(here);
                return true;
            }
        } else if (parts.has_value && table_.meet_new(symbol, parts.value, file_of(here),
                                                      static_cast<std::uint32_t>(here.line),
                                                      static_cast<std::uint32_t>(here.column))) {
            return true;
        }
        meet_clean_song_entry(line, parts.digits, parts.has_value, parts.value, symbol, here);
        return true;
#else
        static_cast<void>(line);
        static_cast<void>(origin);
        return false;
#endif
    }

public:
    // The same for a song entry as it stands in line `number` of a file (the file's index
    // among those of file_index()), which no rule has edited.
    TEXTIO_INLINE bool check_written_song_entry(std::string_view line, std::uint32_t file,
                                                std::uint32_t number) {
#ifdef TUNEHDR_DEFINE_SSE2
        tunehdr::song_entry_sse2 parts;
        std::string_view symbol;
        if (!scan_clean_song_entry(line, parts, symbol)) return false;
        const auto column = static_cast<std::uint32_t>(parts.name_at + 1);
        if constexpr (quick) {
            // A value is worked out for numbers of up to eight digits, zeros and all.
            if (parts.has_value) {
                if (!table_.meet(symbol, parts.value)) met_again(place{files_[file], number, column});
                return true;
            }
        } else if (parts.has_value && table_.meet_new(symbol, parts.value, file, number, column)) {
            return true;
        }
        meet_clean_song_entry(line, parts.digits, parts.has_value, parts.value, symbol,
                              place{files_[file], number, column});
        return true;
#else
        static_cast<void>(line);
        static_cast<void>(file);
        static_cast<void>(number);
        return false;
#endif
    }

    // The index of a file among those of the tables' places.
    std::uint32_t file_index(std::string_view file) { return file_of(place{file, 0, 0}); }

private:
#ifdef TUNEHDR_DEFINE_SSE2
    // Writes the symbol of a song entry that a CR follows the sixteen-byte way, where the table
    // keeps the next one when it has the room (in the quick look, in a room of its own): true
    // when it is a C identifier and a comma ends the name, and the entry is counted.
    TEXTIO_INLINE bool scan_clean_song_entry(std::string_view line, tunehdr::song_entry_sse2& parts,
                                             std::string_view& symbol) {
        const std::size_t room = line.size() + 4 + textio::line_slack;
        char* to = nullptr;
        if constexpr (quick) {
            if (room <= sizeof short_room_) to = short_room_;
        } else {
            to = table_.room(room);
        }
        if (!to) {
            if (symbol_room_.size() < room) symbol_room_.resize(2 * room);
            to = symbol_room_.data();
        }
        if (!tunehdr::scan_song_entry_sse2<true>(to, line, parts) || !parts.identifier ||
            parts.name_size == 0 || line.data()[parts.name_at + parts.name_size] != ',')
            return false;
        if constexpr (!quick) ++entries_;
        symbol = std::string_view(to, static_cast<std::size_t>(parts.symbol_end - to));
        return true;
    }

    // Such an entry whose symbol or number has been met, or that the table keeps the long way.
    TEXTIO_NOINLINE void meet_clean_song_entry(std::string_view line, std::size_t all_digits,
                                               bool has_value, std::uint32_t value,
                                               std::string_view symbol, place here) {
        const std::string_view digits = tunehdr::strip_leading_zeros(line.substr(1, all_digits));
        meet(symbol_out_of_room(symbol),
             has_value ? song_table::song_number{digits, value} : song_table::number_of(digits), here);
    }
#endif

    // A symbol written in the table's room, which the table may fill (with a long number's
    // digits) before the symbol is said in a finding: a copy of its own.
    TEXTIO_NOINLINE std::string_view symbol_out_of_room(std::string_view symbol) {
        if (symbol.data() == symbol_room_.data()) return symbol;
        if (symbol_room_.size() < symbol.size()) symbol_room_.resize(symbol.size());
        std::copy(symbol.begin(), symbol.end(), symbol_room_.begin());
        return std::string_view(symbol_room_.data(), symbol.size());
    }

    TEXTIO_NOINLINE void check_song_entry(std::string_view line, line_origin origin) {
        const tunehdr::song_entry entry = tunehdr::convert_song_entry(line);
        const std::size_t name_at = static_cast<std::size_t>(entry.name.data() - line.data());
        const bool comma = name_at + entry.name.size() < line.size();
        symbol_.resize(tunehdr::symbol_size(entry));
        tunehdr::write_symbol(symbol_.data(), entry);
        const std::string_view symbol = symbol_;
        const std::string_view number = entry.number;
        ++entries_;

        if (entry.name.empty()) {
            found_.report(finding_code::no_name, origin.at(name_at),
                          "song entry has no name, and mus_def.h would define "
                          "'MUS_'");
            return;
        }
        if (!comma) {
            found_.report(finding_code::no_comma, origin.at(name_at),
                          "song entry has no comma after its name, and the symbol " +
                              quoted(symbol) + " takes the rest of the line");
        } else if (std::size_t bad = first_non_identifier(symbol); bad != none) {
            const std::size_t in_line = name_at + bad - entry.prefix.size();
            if (is_blank(symbol[bad])) {
                std::string body(symbol.substr(bad));
                while (!body.empty() && is_blank(body.front())) body.erase(0, 1);
                body += ' ';
                body.append(number);
                std::string text = "symbol " + quoted(symbol) + " holds a " +
                                   (symbol[bad] == ' ' ? "space" : "tab") +
                                   ", and mus_def.h would define " + quoted(symbol.substr(0, bad)) +
                                   " as " + quoted(body);
                if (tunehdr::is_digit(body.front())) text += " (is a comma missing?)";
                found_.report(finding_code::blank_in_symbol, origin.at(in_line), text);
            } else {
                found_.report(finding_code::not_identifier, origin.at(in_line),
                              "symbol " + quoted(symbol) + " is not a C identifier: it holds " +
                                  byte_name(symbol[bad]));
                if (static_cast<unsigned char>(symbol[bad]) >= 0x80)
                    found_.note(origin.at(in_line),
                                "song names become C identifiers: ASCII "
                                "letters, digits and '_' only");
            }
        }

        meet(symbol, song_table::number_of(number), origin.at(name_at));
    }

    // A symbol or number that the quick look takes to come again.
    TEXTIO_NOINLINE void met_again(const place& here) {
        found_.report(finding_code::symbol_redefined, here, "symbol or number met again");
    }

    // What a song entry's #define binds, against those before it.
    TEXTIO_INLINE void meet(std::string_view symbol, song_table::song_number number_met,
                            const place& here) {
        if constexpr (quick) {
            if (!table_.meet(symbol, number_met.digits)) met_again(here);
        } else {
            const std::uint32_t file = file_of(here);
            const auto line_at = static_cast<std::uint32_t>(here.line);
            const auto column_at = static_cast<std::uint32_t>(here.column);
            const song_table::met known = table_.meet(symbol, number_met, file, line_at, column_at);
            if (known.symbol_first && !table_.has_number(*known.symbol_first, number_met.digits))
                defined_again(symbol, number_met.digits, *known.symbol_first, place(here));
            if (known.number_first && table_.symbol(*known.number_first) != symbol)
                number_again(symbol, number_met.digits, *known.number_first, place(here));
        }
    }

    // A symbol defined again with another number.
    TEXTIO_NOINLINE void defined_again(std::string_view symbol, std::string_view number,
                                       const song_table::record& first_seen, place here) {
        const std::string first = table_.number(first_seen);
        found_.report(finding_code::symbol_redefined, here,
                      "symbol " + quoted(symbol) + " is defined again, as " + std::string(number) +
                          " (first as " + first + ")");
        found_.note(where(first_seen), quoted(symbol) + " is first defined here, as " + first);
    }

    // A number that another symbol had first.
    TEXTIO_NOINLINE void number_again(std::string_view symbol, std::string_view number,
                                      const song_table::record& first_seen, place here) {
        const std::string_view other = table_.symbol(first_seen);
        const std::string text = "symbols " + quoted(other) + " and " + quoted(symbol) +
                                 " have the same number, " + std::string(number);
        const std::string note =
            quoted(other) + " has the number " + std::string(number) + " here";
        if (before_renumbering_) {
            found_.held_warning(finding_code::same_number, number, here, text, where(first_seen),
                                note);
        } else {
            found_.report(finding_code::same_number, here, text);
            found_.note(where(first_seen), note);
        }
    }

    // Settles the held "same number" warnings with what is known so far: those of a number that
    // most entries share are dropped (and that number said once at the end), the others shown.
    void settle_placeholders() {
        if (!before_renumbering_ || table_.shared_numbers() == 0) return;
        table_.for_each_number([&](const song_table::record& seen) {
            if (!seen.other_symbols() || seen.entries() < 3 || seen.entries() * 2 <= entries_) return;
            std::string number = table_.number(seen);
            if (std::find(placeholders_.begin(), placeholders_.end(), number) == placeholders_.end())
                placeholders_.push_back(std::move(number));
        });
        found_.settle([&](std::string_view key) {
            return std::find(placeholders_.begin(), placeholders_.end(), key) != placeholders_.end();
        });
    }

    static std::size_t first_non_identifier(std::string_view symbol) {
        for (std::size_t i = 0; i < symbol.size(); ++i)
            if (!is_identifier_byte(symbol[i])) return i;
        return none;
    }

    findings& found_;
    bool before_renumbering_;
    std::size_t entries_ = 0;
    std::vector<std::string> placeholders_;  // numbers said once, not for every entry
    // Each symbol and number, as first met; in the quick look, their fingerprints.
    std::conditional_t<quick, song_fingerprints, song_table> table_;
    std::vector<std::string_view> files_;    // the files of the tables' places
    std::string_view last_file_;             // the last of them
    std::uint32_t last_file_index_ = 0;      // and where it stands among them
    std::string symbol_;                     // the symbol of the entry being checked
    std::vector<char> symbol_room_;          // and where the sixteen-byte way writes it, when
                                             // the table has no room for it
    char short_room_[256];                   // or, in the quick look, that of most lines
};

// The song list line by line as tunelist writes it: a line without a line feed runs on into the
// next line written, and whatever that line was (a song entry, a marker, a header line) is lost
// in it.
template <bool quick>
class song_list_lines final : public song_list_reader {
public:
    // The quick look opens no more fragments once it has found anything, as its only question
    // is whether there is anything.
    static constexpr bool stops_at_a_finding = quick;

    song_list_lines(findings& found, bool before_renumbering)
        : found_(found), checks_(found, before_renumbering) {}

    TEXTIO_INLINE void line(const song_list_line& l) override {
        line_origin origin{l.where, l.head, l.shift};
        add(l.content, l.newline, origin, l.as_written, l.cr_follows, l.marker);
    }
    void end() override { finish(); }

    // A song entry of a fragment as written there, which a CR follows and no rule edits: checked
    // the sixteen-byte way straight from the walk, when no line before it runs on. False: it
    // goes to line() as any other.
    TEXTIO_INLINE bool written_song_entry(std::string_view content, std::uint32_t file,
                                          std::size_t number) {
        return !open_ && checks_.check_written_song_entry(content, file, static_cast<std::uint32_t>(number));
    }
    std::uint32_t file_index(std::string_view file) { return checks_.file_index(file); }

    // A line of the song list, and its text where it was written (none: as it stands in the
    // song list), which was a marker there or not.
    TEXTIO_INLINE void add(std::string_view content, bool newline, const line_origin& origin,
                           std::string_view as_written = {}, bool cr_follows = false,
                           bool marker = false) {
        if (!open_ && newline) {
            checks_.check(content, origin, cr_follows);
            return;
        }
        run_on(content, newline, origin, as_written, marker);
    }

    // A line that does not end with a line feed, or the line that runs on from it.
    TEXTIO_NOINLINE void run_on(std::string_view content, bool newline, line_origin origin,
                                std::string_view as_written, bool marker) {
        if (!open_) {
            open_ = true;
            said_ = false;
            joined_.assign(content);
            open_origin_ = origin;
            open_origin_.first_piece = content.size();
            return;
        }
        const place& end = open_origin_.where;
        const std::string where_written =
            std::string(origin.where.file) + ":" + std::to_string(origin.where.line);
        // What the line was where it was written: null for one that means nothing to the tools
        // (a comment, a blank line).
        const char* kind = marker ? "marker" : kind_of(content, file_role::song_list);
        if (kind) {
            std::string consequence =
                std::string_view(kind) == "marker"
                    ? "still sets the song number, but its song is left out of mus_def.h"
                    : "is left out of mus_def.h";
            found_.report(finding_code::run_on_loses_line, end,
                          "this line has no line feed, so the next line of the song list runs "
                          "on from it: the " +
                              std::string(kind) + " " + quoted(as_written) + " (" + where_written +
                              ") " + consequence);
            found_.note(at_column(origin.where, 1), "this line runs on from the end of " +
                                                        std::string(end.file) + ":" +
                                                        std::to_string(end.line) +
                                                        " in the song list");
            said_ = true;
        } else if (!said_) {
            found_.report(finding_code::run_on, end,
                          "this line has no line feed, so the next line of the song list "
                          "runs on from it");
            said_ = true;
        }
        joined_ += content;
        if (newline) {
            checks_.check(joined_, open_origin_, false);
            open_ = false;
        }
    }

    // The end of the song list.
    void finish() {
        if (open_) checks_.check(joined_, open_origin_, false);
        open_ = false;
        checks_.finish();
    }

private:
    findings& found_;
    song_list_checks<quick> checks_;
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
    using tunelist::include_word;
    using tunelist::include_word_at;
    using tunelist::skipped_position;
    constexpr std::string_view include = include_word;
    if (line.size() >= skipped_position &&
        equal_ignoring_case(line.substr(include_word_at, include_word.size()), include)) {
        place at = here;
        at.column = include_word_at + 1;
        found.report(finding_code::include_case, at,
                     quoted(line.substr(0, skipped_position)) +
                         " is not an include line: \"include\" must "
                         "stand in lower case at positions 1 to 7, so "
                         "this line is copied as it stands");
    } else if (line.size() >= 7 && equal_ignoring_case(line.substr(0, 7), include) &&
               (line.size() == 7 || is_blank(line[7]))) {
        place at = here;
        at.column = 1;
        found.report(finding_code::include_at_line_start, at,
                     "\"include\" at the start of a line is not an include line (one "
                     "character, such as '#', must come before it), so this line is copied "
                     "as it stands");
    } else if (tunelist::is_marker_line(line)) {
        place at = here;
        at.column = 1;
        found.report(finding_code::marker_in_list, at,
                     "marker lines take effect only in fragments: this one is copied as it "
                     "stands, and mus_def.h leaves it out");
    }
}

// The checks of an include line's position 8, which tunelist passes over unseen.
void check_include_line(std::string_view line, std::string_view name, const place& here,
                        findings& found) {
    using tunelist::skipped_position;
    if (line.size() > skipped_position && !is_blank(line[skipped_position])) {
        found.report(finding_code::position_8, at_column(here, skipped_position + 1),
                     "position 8 holds " + byte_name(line[skipped_position]) +
                         ", not a space, and is passed over: the fragment's "
                         "name is " +
                         quoted(name));
    }
}

bool has_three_digits(std::string_view line) {
    return line.size() >= 4 && tunehdr::is_digit(line[1]) && tunehdr::is_digit(line[2]) &&
           tunehdr::is_digit(line[3]);
}

// The walk, for any reader of the song list: for tunecheck's own checks, whose class is final,
// each line's call folds into the walk's loops.
template <class Reader>
std::vector<std::string> walk(const std::string& list_name, const list_check& how,
                              findings& found, bool& opened, Reader& song_list) {
    std::vector<std::string> fragments;
    const std::string list_shown = list_name;
    textio::text_input definitions;
    definitions.notice_nul_bytes();
    opened = definitions.open(list_name);
    if (!opened) {
        found.report(finding_code::list_unopened, place{list_shown, 0, 0},
                     "cannot open the definition list");
        return fragments;
    }
    file_bytes list_bytes(file_role::definition_list, found);
    std::unordered_set<std::string> named;
    disk_names disk;
    std::int32_t counter = 0;
    textio::text_input fragment;
    fragment.notice_nul_bytes();
    std::deque<std::string> shown_names;
    std::string assembled;  // a fragment line as the rules leave it, one line at a time
    std::size_t number = 0;
    const bool list_read = textio::visit_lines(definitions, [&](const textio::text_line& line) {
        ++number;
        if constexpr (requires { Reader::stops_at_a_finding; }) {
            if (Reader::stops_at_a_finding && found.errors() + found.warnings() != 0) return true;
        }
        const std::string_view content = line.content();
        const place here{list_shown, number, 0};
        list_bytes.check(content, here, definitions);
        if (!tunelist::is_include_line(content)) {
            check_copied_line(content, here, found);
            song_list.line({content, line.newline, here, 0, 0, false, content, line.crlf_follows});
            return true;
        }
        const std::string_view name = tunelist::fragment_name(content);
        check_include_line(content, name, here, found);
        const place at_name = at_column(here, tunelist::fragment_name_at + 1);
        if (name.empty()) {
            found.report(finding_code::fragment_unnamed, at_name,
                         "include line names no fragment, and tunelist stops here");
            return true;
        }
        if (named.insert(std::string(name)).second) fragments.emplace_back(name);
        if (const textio::file_id kind = textio::identify(name);
            kind.exists && !kind.regular && !kind.directory) {
            found.report(finding_code::fragment_not_a_file, at_name,
                         "fragment " + quoted(name) + " is no regular file (a pipe, a device or "
                         "a socket): tunecheck does not read it, so that it neither waits for a "
                         "writer nor takes the lines that tunelist will read");
            return true;
        }
        const bool fragment_opened = fragment.open(name);
        check_fragment_name(name, fragment_opened, at_name, disk, found);
        if (!fragment_opened) {
            found.report(finding_code::fragment_unopened, at_name,
                         "cannot open fragment " + quoted(name) + ", and tunelist stops here");
            explain_unopened(content, name, list_name, at_name, disk, found);
            return true;
        }
        // Places keep the names they are in: each name is kept for the whole check.
        const std::string& fragment_shown =
            shown_names.emplace_back(display_name(name, how.absolute_names));
        file_bytes fragment_bytes(file_role::fragment, found);
        std::size_t fragment_number = 0;
        std::uint32_t fragment_index = 0;
        if constexpr (requires { song_list.file_index(fragment_shown); })
            fragment_index = song_list.file_index(fragment_shown);
        // Folded into the line loop, as the tools' own per-line work is.
        auto fragment_line = [&, direct = !how.renumber, reader = &song_list, bytes = &fragment_bytes,
                              file = &fragment, index = fragment_index](const textio::text_line& line_read) TEXTIO_INLINE {
            const std::size_t line_number = ++fragment_number;
            const std::string_view written = line_read.content();
            // Nearly every line of a clean fragment: a song entry, read in its written form, that
            // no rule edits, and in a file that gives no cause to look closer at it.
            if constexpr (requires { song_list.written_song_entry(written, 0, 0); }) {
                if (line_read.crlf_follows && direct && tunehdr::is_song_entry_line(written) &&
                    bytes->plain(line_number, *file) &&
                    reader->written_song_entry(written, index, line_number))
                    return true;
            } else {
                // Any other reader takes every line the one way below.
                static_cast<void>(direct);
                static_cast<void>(reader);
                static_cast<void>(bytes);
                static_cast<void>(file);
                static_cast<void>(index);
            }
            const place there{fragment_shown, fragment_number, 0};
            // Song entries, nearly every line of a fragment, are no marker, include line or 'S*':
            // only their own bytes count, and only in a file that gives cause to look at them.
            if (!tunehdr::is_song_entry_line(written) || !fragment_bytes.plain(fragment_number, fragment)) {
                fragment_bytes.check(written, there, fragment);
                if (written.size() >= 2 && written[0] == 'S' && written[1] == '*') {
                    found.report(finding_code::capital_marker, at_column(there, 1),
                                 "'S*' is not a marker: a marker starts with a lower-case 's*'");
                } else if (tunelist::is_include_line(written)) {
                    found.report(finding_code::include_in_fragment, at_column(there, 1),
                                 "include lines are expanded only in the definition list: "
                                 "this one is copied into the song list as it stands");
                }
            }
            tunelist::line_edit edit;
            const bool marker = tunelist::is_marker_line(written);
            if (!tunelist::apply_fragment_rules(written, counter, how.renumber, edit)) {
                song_list.line({written, line_read.newline, there, 0, 0, false, written,
                                line_read.crlf_follows});
                return true;
            }
            assembled.assign(edit.head_text());
            assembled.append(written.substr(edit.keep_from));
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(edit.keep_from) -
                                         static_cast<std::ptrdiff_t>(edit.head_size);
            if (!marker && !has_three_digits(written)) {
                found.report(finding_code::field_overwritten, at_column(there, 1),
                             "renumbering writes the song number over positions 1 to 3, "
                             "which do not hold three digits: the line becomes " +
                                 quoted(assembled));
            }
            if (!marker && counter > 999) {
                found.report(finding_code::past_999, at_column(there, 1),
                             "song number " + std::to_string(counter) +
                                 " is past 999 and does not fit the three-digit field");
            }
            // A CR and a line's slack after it, as after a line of the file.
            const std::size_t edited_size = assembled.size();
            assembled.append(1 + textio::line_slack, '\0');
            assembled[edited_size] = '\r';
            const std::string_view edited(assembled.data(), edited_size);
            song_list.line({edited, line_read.newline, there, edit.head_size, shift, marker,
                            written, true});
            return true;
        };
        const bool fragment_read = textio::visit_lines(fragment, fragment_line);
        if (!fragment_read)
            found.report(finding_code::read_failed, at_name,
                         "cannot read fragment " + quoted(name) +
                             " to its end, and "
                             "tunelist stops here");
        if (fragment.hid_bytes()) fragment_bytes.check_hidden(std::string(name), fragment_shown);
        fragment.close();
        return true;
    });
    if (!list_read)
        found.report(finding_code::read_failed, place{list_shown, number + 1, 0},
                     "cannot read further");
    if (definitions.hid_bytes()) list_bytes.check_hidden(list_name, list_shown);
    song_list.end();
    return fragments;
}

}  // namespace

std::vector<std::string> walk_definition_list(const std::string& list_name, const list_check& how,
                                              findings& found, bool& opened,
                                              song_list_reader& song_list) {
    return walk(list_name, how, found, opened, song_list);
}

bool looks_clean(const std::string& list_name, const list_check& how,
                 std::vector<std::string>& fragments) {
    if (!textio::identify(list_name).regular) return false;
    findings counted{findings::counting_only{}};
    song_list_lines<true> song_list(counted, !how.renumber);
    bool opened = false;
    fragments = walk(list_name, how, counted, opened, song_list);
    return opened && counted.errors() + counted.warnings() == 0;
}

std::vector<std::string> check_definition_list_fully(const std::string& list_name,
                                                     const list_check& how, findings& found,
                                                     bool& opened) {
    song_list_lines<false> song_list(found, !how.renumber);
    return walk(list_name, how, found, opened, song_list);
}

std::vector<std::string> check_definition_list(const std::string& list_name, const list_check& how,
                                               findings& found, bool& opened) {
    // Nearly every list that a build checks is clean, which the quick look says at less cost.
    if (std::vector<std::string> fragments; looks_clean(list_name, how, fragments)) {
        opened = true;
        return fragments;
    }
    return check_definition_list_fully(list_name, how, found, opened);
}

bool check_song_list(const std::string& list_name, findings& found) {
    textio::text_input list;
    list.notice_nul_bytes();
    if (!list.open(list_name)) {
        found.report(finding_code::list_unopened, place{list_name, 0, 0},
                     "cannot open the song list");
        return false;
    }
    file_bytes list_bytes(file_role::song_list, found);
    song_list_lines<false> song_list(found, false);
    std::size_t number = 0;
    const bool read = textio::visit_lines(list, [&](const textio::text_line& line) {
        ++number;
        const place here{list_name, number, 0};
        list_bytes.check(line.content(), here, list);
        song_list.add(line.content(), line.newline, line_origin{here}, line.content(),
                      line.crlf_follows);
        return true;
    });
    if (!read)
        found.report(finding_code::read_failed, place{list_name, number + 1, 0},
                     "cannot read further");
    if (list.hid_bytes()) list_bytes.check_hidden(list_name, list_name);
    song_list.finish();
    return read;
}

}  // namespace tunecheck
