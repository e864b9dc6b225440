/*
 * Checks the fragment names of include lines against what file systems do with them: backslashes,
 * a trailing space, tab or dot, and a case that differs from the disk's. It also adds notes that
 * explain why a fragment did not open. disk_names caches one listing per folder. spelled_on_disk()
 * walks a name part by part through those listings to rebuild the disk's spelling of it.
 * check_fragment_name() reports findings of its own, while explain_unopened() only adds notes,
 * which attach to the finding reported just before them.
 */
#include "tunecheck/include_names.h"

#include "textio/file_names.h"
#include "textio/os_file.h"
#include "tunelist/list_rules.h"

namespace tunecheck {

namespace {

bool is_separator(char c) { return c == '/' || (textio::os::backslash_separates && c == '\\'); }

// Checks only the lead-byte and continuation-byte pattern. For example, C3 A9 is a 2-byte lead
// followed by a byte of the form 10xxxxxx.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t size = byte < 0x80         ? 1
                                 : (byte >> 5) == 6  ? 2
                                 : (byte >> 4) == 14 ? 3
                                 : (byte >> 3) == 30 ? 4
                                                     : 0;
        if (size == 0 || i + size > text.size()) return false;
        for (std::size_t k = 1; k < size; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += size;
    }
    return true;
}

// Where a name holds the byte 0x5C as a backslash of its own. A name that is not UTF-8 is read as
// Shift_JIS, where 0x5C may be the second byte of a character (as in the katakana "so", 83 5C),
// which no system takes for a separator.
std::vector<std::size_t> backslashes(std::string_view name) {
    std::vector<std::size_t> at;
    const bool shift_jis = !is_valid_utf8(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Lead bytes 81–9F and E0–FC take the next byte with them, so the 5C in 83 5C is never
        // reported as a backslash.
        if (shift_jis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC))) {
            ++i;  // a double-byte character
        } else if (byte == '\\') {
            at.push_back(i);
        }
    }
    return at;
}

place at_column(const place& at, std::size_t offset) {
    place p = at;
    // The offset counts from the name's first byte, whose column is at.column.
    p.column += offset;
    return p;
}

// The include line as it would read with `name` for its name.
std::string include_line_with(std::string_view include_line, std::string_view name) {
    return std::string(include_line.substr(0, tunelist::fragment_name_at)) + std::string(name);
}

}  // namespace

// Only ASCII letters are folded; all other bytes must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const std::vector<std::string>& disk_names::listing(const std::string& folder) {
    // Each folder is listed once. A listing that fails is cached as empty, so no part in that
    // folder matches.
    auto [entry, added] = listings_.try_emplace(folder);
    if (added && !textio::os::list_folder(folder.c_str(), entry->second)) entry->second.clear();
    return entry->second;
}

std::optional<std::string> disk_names::spelled_on_disk(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    // Two leading separators name a server and share, which are not looked up.
    if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1]))
        return std::nullopt;  // a network name: its server and share are not listed here
    std::string spelled;
    std::size_t from = 0;
    bool first = true;
    while (from <= name.size()) {
        std::size_t end = from;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(from, end - from);
        // A root part ("" before a leading "/", or "C:"), an empty part from doubled separators,
        // "." and ".." are copied as they stand.
        const bool root = first && (part.empty() || part.back() == ':');  // "/", or "C:"
        if (root || part.empty() || part == "." || part == "..") {
            spelled += part;
        } else {
            // Each part is looked up in the folder spelled so far, or in "." for the first part.
            // An exact match wins at once; otherwise the first entry that is equal ignoring case
            // is used. For example, "Songs/a.TXT" on a disk holding "songs/a.txt" lists "." to
            // find "songs", then lists "songs/" to find "a.txt".
            const std::vector<std::string>& held = listing(spelled.empty() ? "." : spelled);
            const std::string* match = nullptr;
            for (const auto& entry : held) {
                if (entry == part) {
                    match = &entry;
                    break;
                }
                if (!match && equal_ignoring_case(entry, part)) match = &entry;
            }
            // A part that no entry matches, in any case, means the file is not there.
            if (!match) return std::nullopt;
            spelled += *match;
        }
        if (end == name.size()) break;
        // The separator is kept as written, so a backslash stays a backslash.
        spelled += name[end];
        from = end + 1;
        first = false;
    }
    return spelled;
}

void check_fragment_name(std::string_view name, bool opened, const place& at_name, disk_names& disk,
                         findings& found) {
    if (name.empty()) return;
    // The finding points at the first backslash. Its suggestion turns every backslash found into
    // '/'.
    if (const std::vector<std::size_t> at = backslashes(name); !at.empty()) {
        std::string portable(name);
        for (std::size_t i : at) portable[i] = '/';
        found.report(finding_code::name_backslash, at_column(at_name, at.front()),
                     "fragment name " + quoted(name) +
                         " holds a backslash, which only Windows "
                         "reads as a folder separator: write " +
                         quoted(portable) + ", which every system reads");
    }
    const char last = name.back();
    if (last == ' ' || last == '\t' || last == '.') {
        // Only trailing spaces and dots are trimmed. When the name ends in a tab, the message
        // names no file that it opens.
        std::string_view trimmed = name;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '.'))
            trimmed.remove_suffix(1);
        found.report(finding_code::name_end_dropped, at_name,
                     "fragment name " + quoted(name) + " ends in a " +
                         (last == ' '    ? "space"
                          : last == '\t' ? "tab"
                                         : "dot") +
                         ", which Windows drops" +
                         (last == '\t' ? "" : " (it opens " + quoted(trimmed) + ")"));
    }
    // The case is compared only for names that opened; explain_unopened() covers those that did
    // not.
    if (!opened) return;
    // Exact matches and separators are copied as written, so any difference comes from a part that
    // matched only ignoring case.
    if (const auto spelled = disk.spelled_on_disk(name); spelled && *spelled != name) {
        found.report(finding_code::name_case_differs, at_name,
                     "fragment name " + quoted(name) +
                         " differs in case from the file "
                         "on disk, " +
                         quoted(*spelled) +
                         ": it opens where case is "
                         "ignored (Windows, macOS), and not where case counts (Linux)");
    }
}

void explain_unopened(std::string_view include_line, std::string_view name,
                      std::string_view list_name, const place& at_name, disk_names& disk,
                      findings& found) {
    if (name.empty()) return;
    const char first = name.front();
    const char last = name.back();
    // A name of at least two characters wrapped in matching quotes or angle brackets gets a note
    // that suggests the line without them. For example, "a.txt" in quotes suggests a.txt.
    if (name.size() >= 2 && ((first == '"' && last == '"') || (first == '\'' && last == '\'') ||
                             (first == '<' && last == '>'))) {
        found.note(at_name,
                   std::string(first == '<' ? "the angle brackets" : "the quotes") +
                       " are part of the name as tunelist reads it: write " +
                       quoted(include_line_with(include_line, name.substr(1, name.size() - 2))));
    } else if (first == ' ' || first == '\t') {
        std::string_view trimmed = name;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.remove_prefix(1);
        found.note(at_name, "the name starts one character after \"include\", so the second " +
                                std::string(first == ' ' ? "space" : "tab") +
                                " is part of it: write " +
                                quoted(include_line_with(include_line, trimmed)));
    }
    if (const auto spelled = disk.spelled_on_disk(name); spelled && *spelled != name) {
        found.note(at_name, "found as " + quoted(*spelled) +
                                ", which differs in case: where case "
                                "counts (Linux), a name must match the disk's letter for letter");
        // A case-only mismatch explains the failure, so the folder hint is skipped.
        return;
    }
    if (textio::is_absolute_name(name)) return;
    // The folder is the list's name up to and including its last separator. A list name with no
    // separator leaves no other folder to try.
    std::string_view folder = list_name;
    while (!folder.empty() && !is_separator(folder.back())) folder.remove_suffix(1);
    if (folder.empty()) return;
    // For a list "music/list.txt" and the name "a.txt", this tries "music/a.txt"; the note comes
    // only if that is a regular file.
    const std::string beside = std::string(folder) + std::string(name);
    if (!textio::identify(beside).regular) return;
    found.note(at_name,
               "names are taken from the folder tunelist runs in, not from the definition "
               "list's: found as " +
                   quoted(beside) + ", so run tunelist in " + quoted(folder) +
                   " (with the CMake helpers, their WORKING_DIRECTORY)");
}

}  // namespace tunecheck
