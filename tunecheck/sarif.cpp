#include "tunecheck/sarif.h"

#include "textio/os_file.h"
#include "tunecheck/findings.h"

namespace tunecheck {

namespace {

// The length of the UTF-8 sequence that starts at text[i], or 0 where none does.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    // "C3 A9" gives 2; the overlong "E0 80 80", the surrogate "ED A0 80" and "F4 90 80 80", past
    // U+10FFFF, give 0, as do the leads C0, C1 and F5 to FF, which no range takes.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t size = 0;
    unsigned lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not one.
    if (i + size > text.size()) return 0;
    for (std::size_t k = 1; k < size; ++k) {
        const unsigned char c = byte(i + k);
        if (c < 0x80 || c > 0xBF) return 0;
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (k == 1 && lowest != 0 && c < lowest) return 0;
        if (k == 1 && lead == 0xED && c > 0x9F) return 0;
        if (k == 1 && lead == 0xF4 && c > 0x8F) return 0;
    }
    return size;
}

constexpr char hex[] = "0123456789ABCDEF";

// '/' counts as unreserved, so folder separators stay as they are in a URI.
bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// Every other byte becomes %XX in upper case: a space gives "%20", a byte E9 gives "%E9"; where
// backslash separates folders, it is first turned into '/'.
std::string percent_encoded(std::string_view name) {
    std::string uri;
    for (char c : name) {
        if (textio::os::backslash_separates && c == '\\') c = '/';
        if (unreserved(c)) {
            uri += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    return uri;
}

}  // namespace

// Valid UTF-8 is copied as it is; a stray byte E9 becomes the JSON text \\xE9, which reads back as
// a backslash, x and the two hex digits, so no invalid UTF-8 reaches the log.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            if (const std::size_t size = utf8_sequence(text, i)) {
                out.append(text, i, size);
                i += size;
            } else {
                out += "\\\\x";
                out += hex[byte >> 4];
                out += hex[byte & 15];
                ++i;
            }
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string file_uri(std::string_view name, std::string_view base, bool& relative) {
    const std::string absolute = textio::absolute_name(name);
    relative = !base.empty() && absolute.size() > base.size() &&
               absolute.compare(0, base.size(), base) == 0;
    if (relative) return percent_encoded(std::string_view(absolute).substr(base.size()));
    std::string uri = "file://";
    if (!absolute.empty() && absolute[0] != '/' && absolute[0] != '\\') uri += '/';  // C:/...
    return uri + percent_encoded(absolute);
}

bool sarif_log::open(const std::string& name, const std::string& base, std::string_view version) {
    base_ = base;
    // The base gets a trailing separator so that a prefix match in file_uri ends at a folder:
    // "/work" alone would also match "/workshop/x".
    if (!base_.empty() && base_.back() != '/' && !(textio::os::backslash_separates && base_.back() == '\\'))
        base_ += textio::os::backslash_separates ? '\\' : '/';
    version_ = version;
    open_ = out_.open(name);
    if (!open_) return false;
    // The head leaves the results array open; results and close write the rest.
    out_.write_bytes("{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
                     "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"results\": [");
    return true;
}

// Closes the relatedLocations array when the result has one, then the result object.
void sarif_log::end_result() {
    if (!in_result_) return;
    out_.write_bytes(related_ > 0 ? "\n          ]\n        }" : "\n        }");
    in_result_ = false;
}

// The region appears only for a line above 0, and the column only when it is above 0 as well.
std::string sarif_log::physical_location(const place& where) const {
    bool relative = false;
    std::string text = "{\"artifactLocation\": {\"uri\": " +
                       json_string(file_uri(where.file, base_, relative));
    if (relative) text += ", \"uriBaseId\": \"SRCROOT\"";
    text += "}";
    if (where.line > 0) {
        text += ", \"region\": {\"startLine\": " + std::to_string(where.line);
        if (where.column > 0) text += ", \"startColumn\": " + std::to_string(where.column);
        text += "}";
    }
    return text + "}";
}

void sarif_log::result(finding_code code, const place& where, std::string_view text) {
    if (!open_) return;
    end_result();
    // The code must be listed in code_descriptions; its position there is the ruleIndex, matching
    // the order close writes the rules in.
    std::size_t index = 0;
    while (code_descriptions[index].code != code) ++index;
    // A comma goes before every result but the first.
    std::string head = any_result_ ? ",\n        {" : "\n        {";
    head += "\n          \"ruleId\": \"" + code_id(code) + "\", \"ruleIndex\": " +
            std::to_string(index) + ",\n          \"level\": \"" +
            (is_error(code) ? "error" : "warning") + "\",\n          \"message\": {\"text\": " +
            json_string(text) + "}";
    out_.write_bytes(head);
    // A finding of tunecheck's own (a dependency file it cannot write) has no place in a list.
    if (where.line > 0 || where.file != "tunecheck")
        out_.write_bytes(",\n          \"locations\": [{\"physicalLocation\": " +
                         physical_location(where) + "}]");
    in_result_ = true;
    any_result_ = true;
    related_ = 0;
}

// Ignored when no result is open; ids count from 0 within each result.
void sarif_log::related(const place& where, std::string_view text) {
    if (!open_ || !in_result_) return;
    out_.write_bytes(related_ == 0 ? ",\n          \"relatedLocations\": [\n            "
                                   : ",\n            ");
    out_.write_bytes("{\"id\": " + std::to_string(related_) + ", \"message\": {\"text\": " +
                     json_string(text) + "}, \"physicalLocation\": " + physical_location(where) +
                     "}");
    ++related_;
}

bool sarif_log::close() {
    if (!open_) return true;
    end_result();
    // With no results the array closes on its own line as "[]"; otherwise after the last result.
    std::string tail = any_result_ ? "\n      ],\n" : "],\n";
    tail += "      \"tool\": {\n        \"driver\": {\n          \"name\": \"tunecheck\",\n"
            "          \"version\": " + json_string(version_) + ",\n"
            "          \"rules\": [";
    bool first = true;
    for (const auto& rule : code_descriptions) {
        tail += first ? "\n            " : ",\n            ";
        first = false;
        tail += "{\"id\": \"" + code_id(rule.code) + "\", \"shortDescription\": {\"text\": " +
                json_string(rule.text) + "}, \"defaultConfiguration\": {\"level\": \"" +
                (is_error(rule.code) ? "error" : "warning") + "\"}}";
    }
    tail += "\n          ]\n        }\n      },\n";
    bool relative = false;
    std::string base_uri = base_;
    tail += "      \"originalUriBaseIds\": {\"SRCROOT\": {\"uri\": " +
            json_string(file_uri(base_uri, "", relative)) + "}},\n"
            "      \"columnKind\": \"unicodeCodePoints\"\n    }\n  ]\n}\n";
    out_.write_bytes(tail);
    open_ = false;
    return out_.close();
}

}  // namespace tunecheck
