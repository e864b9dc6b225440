#include "tunecheck/findings.h"

namespace tunecheck {

void findings::add(const place& where, std::string_view kind, std::string_view text) {
    text_ += where.file;
    if (where.line > 0) {
        text_ += ':';
        text_ += std::to_string(where.line);
        if (where.column > 0) {
            text_ += ':';
            text_ += std::to_string(where.column);
        }
    }
    text_ += ": ";
    text_ += kind;
    text_ += ": ";
    text_ += text;
    text_ += '\n';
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
