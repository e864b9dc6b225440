#include "tunecheck/findings.h"

namespace tunecheck {

void findings::add_to(std::string& text, const place& where, std::string_view kind,
                      std::string_view line) {
    text += where.file;
    if (where.line > 0) {
        text += ':';
        text += std::to_string(where.line);
        if (where.column > 0) {
            text += ':';
            text += std::to_string(where.column);
        }
    }
    text += ": ";
    text += kind;
    text += ": ";
    text += line;
    text += '\n';
}

void findings::held_warning(std::string_view key, const place& where, std::string_view text,
                            const place& note_where, std::string_view note_text) {
    held h{text_.size(), std::string(key), {}};
    add_to(h.text, where, "warning", text);
    add_to(h.text, note_where, "note", note_text);
    held_.push_back(std::move(h));
}

std::string quoted(std::string_view bytes) {
    constexpr std::size_t longest = 60;
    static const char hex[] = "0123456789abcdef";
    std::string text = "'";
    for (std::size_t i = 0; i < bytes.size() && i < longest; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        } else {
            text += bytes[i];
        }
    }
    if (bytes.size() > longest) text += "...";
    text += '\'';
    return text;
}

}  // namespace tunecheck
