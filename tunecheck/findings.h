#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What tunecheck finds, one line each in the form compilers, Ninja, IDEs and CI annotators read:
// "FILE:LINE:COLUMN: error: TEXT", "FILE:LINE: warning: TEXT", "FILE:LINE: note: TEXT". The
// column counts bytes from 1 and is left out where the place has none.
namespace tunecheck {

// Where a line was written: the file as tunecheck names it and the line's number, from 1. A
// whole file has line 0.
struct place {
    std::string file;
    std::size_t line = 0;
    std::size_t column = 0;  // 0: none
};

class findings {
public:
    void error(const place& where, std::string_view text) { add(where, "error", text), ++errors_; }
    void warning(const place& where, std::string_view text) { add(where, "warning", text), ++warnings_; }
    void note(const place& where, std::string_view text) { add(where, "note", text); }

    // A warning and its note whose fate is known only at the end of the check: they keep their
    // place among the other findings, unless settle() drops their key.
    void held_warning(std::string_view key, const place& where, std::string_view text,
                      const place& note_where, std::string_view note_text);

    // Drops the held findings whose key `drop` names and puts the others in their places.
    template <class Drop>
    void settle(Drop&& drop) {
        std::string text;
        std::size_t from = 0;
        for (const auto& h : held_) {
            text.append(text_, from, h.at - from);
            from = h.at;
            if (drop(std::string_view(h.key))) continue;
            text += h.text;
            ++warnings_;
        }
        text.append(text_, from, std::string::npos);
        text_ = std::move(text);
        held_.clear();
    }

    std::size_t errors() const { return errors_; }
    std::size_t warnings() const { return warnings_; }

    // Every finding so far, a line each, LF-ended.
    const std::string& text() const { return text_; }

private:
    struct held {
        std::size_t at;  // where it stands in text_
        std::string key;
        std::string text;
    };

    static void add_to(std::string& text, const place& where, std::string_view kind,
                       std::string_view line);
    void add(const place& where, std::string_view kind, std::string_view text) {
        add_to(text_, where, kind, text);
    }

    std::string text_;
    std::vector<held> held_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
};

// A piece of a line to quote in a finding: control bytes as \xNN, and a long piece cut short.
std::string quoted(std::string_view bytes);

}  // namespace tunecheck
