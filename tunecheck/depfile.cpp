#include "tunecheck/depfile.h"

namespace tunecheck {

std::string depfile_escaped(std::string_view name) {
    std::string escaped;
    for (char c : name) {
        if (c == ' ' || c == '#') escaped += '\\';
        if (c == '$') escaped += '$';
        escaped += c;
    }
    return escaped;
}

std::string depfile_text(std::string_view target, const std::vector<std::string>& prerequisites,
                         bool phony) {
    std::string text = depfile_escaped(target);
    text += ':';
    for (const auto& name : prerequisites) {
        text += " \\\n  ";
        text += depfile_escaped(name);
    }
    text += '\n';
    if (!phony) return text;
    for (const auto& name : prerequisites) {
        text += '\n';
        text += depfile_escaped(name);
        text += ":\n";
    }
    return text;
}

std::string dependency_list_text(const std::vector<std::string>& files) {
    std::string text;
    for (const auto& name : files) {
        text += name;
        text += '\n';
    }
    return text;
}

}  // namespace tunecheck
