#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tunecheck/finding_codes.h"
#include "tunecheck/sarif.h"

// What tunecheck finds, one line each, in a form that compilers' readers take: gcc's, which
// Ninja, IDEs and CI annotators read ("FILE:LINE:COLUMN: error: TEXT [TC0201]"), or the one of
// Visual Studio's Error List and MSBuild ("FILE(LINE,COLUMN): error TC0201: TEXT"). The column
// counts bytes from 1 and is left out where the place has none; a note adds to the finding
// before it and has no code.
namespace tunecheck {

// Where a line was written: the file as tunecheck names it and the line's number, from 1. A
// whole file has line 0.
struct place {
    std::string_view file;  // a name that lives as long as the check
    std::size_t line = 0;
    std::size_t column = 0;  // 0: none
};

enum class finding_format { gcc, msvc };

// Findings go out to a stream as they come, all but those held and the ones after them, so that
// they never pile up in memory.
class findings {
public:
    explicit findings(finding_format format = finding_format::gcc, std::FILE* out = nullptr)
        : format_(format), out_(out) {}
    // Findings that are only counted, for a look that wants to know whether there are any:
    // nothing of them is kept, written out or held.
    struct counting_only {};
    explicit findings(counting_only) : format_(finding_format::gcc), out_(nullptr), counting_(true) {}

    // An error or a warning, as its code says.
    void report(finding_code code, const place& where, std::string_view text);
    // A note of the finding before it.
    void note(const place& where, std::string_view text) {
        if (dropping_ || counting_) return;
        if (sarif_) sarif_->related(where, text);
        if (over_limit_) return;
        add_to(text_, where, "note", {}, text);
        pass_on();
    }

    // At most `limit` errors and warnings are shown, the first ones as they are found (0: all);
    // the others are counted for the exit status, and go to the SARIF log, but are not shown.
    void show_at_most(std::size_t limit) { limit_ = limit; }
    std::size_t not_shown() const { return not_shown_; }

    // Every error and warning, shown or not, goes to the log too, with its notes.
    void also_to(sarif_log& log) { sarif_ = &log; }

    // A warning and its note whose fate is known only at the end of the check: they keep their
    // place among the other findings, unless settle() drops their key.
    void held_warning(finding_code code, std::string_view key, const place& where,
                      std::string_view text, const place& note_where, std::string_view note_text);

    // Drops the held findings whose key `drop` names and puts the others in their places.
    template <class Drop>
    void settle(Drop&& drop) {
        std::string text;
        std::size_t from = 0;
        for (const auto& h : held_) {
            text.append(text_, from, h.at - from);
            from = h.at;
            if (drop(std::string_view(h.key))) continue;
            ++warnings_;
            if (sarif_) {
                sarif_->result(h.code, h.where, h.text);
                sarif_->related(h.note_where, h.note_text);
            }
            if (!take_a_place()) continue;
            text += line(h.code, h.where, h.text);
            add_to(text, h.note_where, "note", {}, h.note_text);
        }
        text.append(text_, from, std::string::npos);
        text_ = std::move(text);
        held_.clear();
        pass_on();
    }

    // Whether the held findings, or the findings after the first of them, have grown so many
    // that they should be settled now rather than at the end.
    bool wants_settling() const {
        return held_.size() > 4096 || text_.size() > 4 * 1024 * 1024;
    }

    // From now on only the findings of files that cannot be read or written at all are kept;
    // the others, and their notes, are neither counted nor written out.
    void keep_only_failures() { failures_only_ = true; }

    // Writes out the findings that wait, up to the first held one; false once a write failed.
    bool flush();

    std::size_t errors() const { return errors_; }
    std::size_t warnings() const { return warnings_; }

    // One line of a finding in this form.
    std::string line(finding_code code, const place& where, std::string_view text) const;

private:
    struct held {
        std::size_t at;  // where it stands in text_
        std::string key;
        finding_code code;
        place where;
        std::string text;
        place note_where;
        std::string note_text;
    };

    // Whether one more finding is shown, within the limit; it is counted as not shown if not.
    bool take_a_place() {
        if (limit_ != 0 && shown_ >= limit_) {
            ++not_shown_;
            return false;
        }
        ++shown_;
        return true;
    }

    void add_to(std::string& out, const place& where, std::string_view kind, std::string_view code,
                std::string_view text) const;

    // Writes out what waits once there is enough of it, up to the first held finding.
    void pass_on() {
        if (text_.size() >= 64 * 1024) flush();
    }

    finding_format format_;
    std::FILE* out_;
    bool failed_ = false;
    bool counting_ = false;
    bool failures_only_ = false;
    bool dropping_ = false;    // the last finding was not kept, nor are its notes
    bool over_limit_ = false;  // the last finding was counted but not shown, nor are its notes
    std::size_t limit_ = 0;
    std::size_t shown_ = 0;
    std::size_t not_shown_ = 0;
    sarif_log* sarif_ = nullptr;
    std::string text_;
    std::vector<held> held_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
};

// A piece of a line to quote in a finding: control bytes as \xNN, and a long piece cut short.
std::string quoted(std::string_view bytes);

}  // namespace tunecheck
