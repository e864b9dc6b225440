#pragma once

#include <string>
#include <string_view>

#include "textio/text_output.h"
#include "tunecheck/finding_codes.h"

namespace tunecheck {

struct place;

// The findings as a SARIF 2.1.0 log, for code scanning and CI annotations: one run of tunecheck,
// its version, a rule for every finding code (with its short description), and one result for
// each error and warning, written as it comes, with its notes as related locations. Files are
// named relative to a base folder (the SRCROOT of the log) where they lie under it, by an
// absolute file URI elsewhere; lines count from 1, columns count bytes from 1 as on the console.
// The log is published whole at close(), or not at all.
class sarif_log {
public:
    // `base` must be an absolute folder name.
    bool open(const std::string& name, const std::string& base, std::string_view version);

    void result(finding_code code, const place& where, std::string_view text);
    // A note of the last result.
    void related(const place& where, std::string_view text);

    // Ends the log and publishes it; false when it could not be written.
    bool close();

    bool is_open() const { return open_; }

private:
    void end_result();
    std::string physical_location(const place& where) const;

    textio::text_output out_;
    std::string base_;  // with a separator at its end
    std::string version_;
    bool open_ = false;
    bool in_result_ = false;
    bool any_result_ = false;
    std::size_t related_ = 0;
};

// Text as a JSON string, quotes included. Bytes that are no UTF-8 (a Shift_JIS name, a damaged
// file) are written as "\xNN" in the text, so that the log stays valid UTF-8.
std::string json_string(std::string_view text);

// A file name as a URI reference: relative to `base` (absolute, with a separator at its end)
// where the file lies under it, otherwise an absolute file URI; bytes other than letters, digits
// and "-._~/" percent-encoded, and on Windows backslashes as slashes. `relative` says which.
std::string file_uri(std::string_view name, std::string_view base, bool& relative);

}  // namespace tunecheck
