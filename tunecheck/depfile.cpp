/*
 * Turns file names into dependency-file text that GNU Make, CMake or Ninja will read back as the
 * same names. Each reader has its own escaping function, and depfile_escaped picks one. Escaping
 * stops at the first character that reader cannot take, and records that character and a reason in
 * `unwritable` and `why`. depfile_text writes one rule for the target, with the prerequisites on
 * continued lines, and in phony mode adds an empty rule for each prerequisite.
 * dependency_list_text writes the names one per line with no escaping.
 */
#include "tunecheck/depfile.h"

#include "textio/os_file.h"

namespace tunecheck {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters that GNU Make takes for syntax in a prerequisite, which a backslash makes part
// of the name.
bool make_escapes(char c) {
    return c == ' ' || c == '\t' || c == '#' || c == ':' || c == '|' || c == '*' || c == '?' ||
           c == '[';
}

depfile_name for_make(std::string_view name) {
    depfile_name out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A drive letter's colon, as in "C:" at the start of a name on a system where backslash
        // separates folders, gets no backslash, even though make_escapes takes ':'.
        const bool drive = textio::os::backslash_separates && c == ':' && i == 1 && is_letter(name[0]);
        if (c == '=') {
            out.why = "GNU Make reads a prerequisite that holds '=' as a variable's value";
        } else if (c == ';') {
            out.why = "GNU Make reads ';' as the start of a recipe";
        } else if (c == '\\' && !textio::os::backslash_separates &&
                   (i + 1 == name.size() || make_escapes(name[i + 1]))) {
            out.why = "GNU Make takes a backslash at the end of a name, or before a character it "
                      "escapes, for an escape of its own";
        }
        // The first unwritable character ends the walk, so `text` then holds only the escaped
        // bytes before it.
        if (out.why) {
            out.unwritable = c;
            return out;
        }
        if (make_escapes(c) && !drive) out.text += '\\';
        if (c == '$') out.text += '$';
        out.text += c;
    }
    return out;
}

depfile_name for_cmake(std::string_view name) {
    depfile_name out;
    for (char c : name) {
        if (c == '#' || c == '$' || (c == '\\' && !textio::os::backslash_separates)) {
            out.why = "CMake's reading of dependency files drops its escape, so the build would "
                      "track another file or run the step on every build";
        } else if (c == '\t') {
            out.why = "CMake's reading of dependency files splits the name at a tab";
        }
        if (out.why) {
            out.unwritable = c;
            return out;
        }
        // CMake's reader keeps a backslash-escaped space in the name; every other character it
        // accepts is written as it stands.
        if (c == ' ') out.text += '\\';
        out.text += c;
    }
    return out;
}

// The characters that Ninja's reading of dependency files takes into a name as they stand; any
// other ends the name, whatever stands before it.
bool ninja_plain(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_letter(c) || (c >= '0' && c <= '9') || byte >= 0x80) return true;
    for (char p : std::string_view("+,/_:.~(){}%=@[]!-"))
        if (c == p) return true;
    return false;
}

depfile_name for_ninja(std::string_view name) {
    depfile_name out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Backslashes stay as they are before a character that Ninja takes as it stands: folder
        // separators of Windows, or a name's own on other systems.
        std::size_t after = i;
        while (after < name.size() && name[after] == '\\') ++after;
        if (c == '\\' && (after == name.size() || !ninja_plain(name[after]) || name[after] == ':')) {
            out.why = "Ninja takes a backslash before that character, or at the end of a name, "
                      "for an escape of its own";
        } else if (c == ':' && i + 1 == name.size()) {
            out.why = "Ninja takes a name that ends in ':' for the target of the rule";
        } else if (!ninja_plain(c) && c != ' ' && c != '#' && c != '$' && c != '\\') {
            out.why = "Ninja's reading of dependency files ends a name at it";
        }
        if (out.why) {
            out.unwritable = c;
            return out;
        }
        // Ninja reads backslash-space and backslash-hash as escapes and "$$" as one dollar, so
        // these three characters are written that way.
        if (c == ' ' || c == '#') out.text += '\\';
        if (c == '$') out.text += '$';
        out.text += c;
    }
    return out;
}

}  // namespace

depfile_name depfile_escaped(std::string_view name, depfile_reader reader) {
    switch (reader) {
    case depfile_reader::make:
        return for_make(name);
    case depfile_reader::cmake:
        return for_cmake(name);
    case depfile_reader::ninja:
        return for_ninja(name);
    }
    // Reached only for a value outside the three named readers, and gives a default-built
    // depfile_name.
    return {};
}

std::string depfile_text(std::string_view target, const std::vector<std::string>& prerequisites,
                         bool phony, depfile_reader reader) {
    std::string text = depfile_escaped(target, reader).text;
    text += ':';
    for (const auto& name : prerequisites) {
        // Each prerequisite goes on its own indented line, and the line before it ends in a
        // backslash-newline continuation.
        text += " \\\n  ";
        text += depfile_escaped(name, reader).text;
    }
    text += '\n';
    if (!phony) return text;
    // Phony mode writes an empty "name:" rule for each prerequisite, so a deleted prerequisite has
    // a rule and does not stop Make.
    for (const auto& name : prerequisites) {
        text += '\n';
        text += depfile_escaped(name, reader).text;
        text += ":\n";
    }
    return text;
}

// Names are written raw, one per line, with no escaping for any reader.
std::string dependency_list_text(const std::vector<std::string>& files) {
    std::string text;
    for (const auto& name : files) {
        text += name;
        text += '\n';
    }
    return text;
}

}  // namespace tunecheck
