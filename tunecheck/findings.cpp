/*
 * Turns each finding into one line of text and decides where it goes. report() counts the finding,
 * sends it to the SARIF log, and appends its line to text_ unless the show limit is used up.
 * held_warning() marks an offset in text_ instead, and flush() writes text_ only up to the first
 * such mark, so that settle() can later put the held warning in its place. add_to() builds a line
 * in the gcc or msvc form, and quoted() makes a byte excerpt printable.
 */
#include "tunecheck/findings.h"

namespace tunecheck {

// The msvc form puts the place in parentheses and the code after the kind, as in "a.txt(12,5):
// error TC0201: TEXT"; the gcc form gives "a.txt:12:5: error: TEXT [TC0201]". A line of 0 leaves
// out both numbers, a column of 0 only the column, and an empty code (notes) leaves out the code.
void findings::add_to(std::string& out, const place& where, std::string_view kind,
                      std::string_view code, std::string_view text) const {
    out += where.file;
    if (format_ == finding_format::msvc) {
        if (where.line > 0) {
            out += '(';
            out += std::to_string(where.line);
            if (where.column > 0) {
                out += ',';
                out += std::to_string(where.column);
            }
            out += ')';
        }
        out += ": ";
        out += kind;
        if (!code.empty()) {
            out += ' ';
            out += code;
        }
        out += ": ";
        out += text;
        out += '\n';
        return;
    }
    if (where.line > 0) {
        out += ':';
        out += std::to_string(where.line);
        if (where.column > 0) {
            out += ':';
            out += std::to_string(where.column);
        }
    }
    out += ": ";
    out += kind;
    out += ": ";
    out += text;
    if (!code.empty()) {
        out += " [";
        out += code;
        out += ']';
    }
    out += '\n';
}

std::string findings::line(finding_code code, const place& where, std::string_view text) const {
    std::string out;
    add_to(out, where, is_error(code) ? "error" : "warning", code_id(code), text);
    return out;
}

void findings::report(finding_code code, const place& where, std::string_view text) {
    // A counting-only instance counts every finding, even one that keep_only_failures would drop,
    // and keeps nothing else.
    if (counting_) {
        ++(is_error(code) ? errors_ : warnings_);
        return;
    }
    // dropping_ and over_limit_ stay set until the next finding, so the notes that follow share
    // this finding's fate.
    dropping_ = failures_only_ && !stops_the_run(code);
    if (dropping_) return;
    ++(is_error(code) ? errors_ : warnings_);
    // The log gets the finding before the limit is checked, so findings past the limit still reach
    // it.
    if (sarif_) sarif_->result(code, where, text);
    over_limit_ = !take_a_place();
    if (over_limit_) return;
    text_ += line(code, where, text);
    pass_on();
}

bool findings::flush() {
    if (!out_) return !failed_;
    // With held findings waiting, only the text before the first one is written: if it sits at
    // offset 500, 500 bytes go out and its offset becomes 0. The text is erased even when the
    // write fails, and failed_ then stays set.
    const std::size_t ready = held_.empty() ? text_.size() : held_.front().at;
    if (ready > 0 && std::fwrite(text_.data(), 1, ready, out_) != ready) failed_ = true;
    text_.erase(0, ready);
    for (auto& h : held_) h.at -= ready;
    return !failed_;
}

void findings::held_warning(finding_code code, std::string_view key, const place& where,
                            std::string_view text, const place& note_where,
                            std::string_view note_text) {
    if (counting_) {
        ++warnings_;
        return;
    }
    dropping_ = failures_only_ && !stops_the_run(code);
    if (dropping_) return;
    // Outside counting mode a held warning is not counted here; settle() counts it if its key is
    // kept.
    held_.push_back({text_.size(), std::string(key), code, where, std::string(text), note_where,
                     std::string(note_text)});
}

// At most 60 bytes are quoted, then "..." is added. Bytes below 0x20 and 0x7F become lowercase
// \xNN, so a tab shows as '\x09'.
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
