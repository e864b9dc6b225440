/*
 * Replaces a published file with a newly made one only when their bytes differ, comparing both in
 * 64 KiB pieces and copying through textio::text_output when they differ or the old file cannot be
 * opened; it also writes an empty stamp. The new file is read once to compare, then rewound to
 * copy.
 */
#include "tunecheck/publish.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "textio/file_names.h"
#include "textio/text_output.h"

namespace tunecheck {

namespace {

constexpr std::size_t piece = 64 * 1024;

// Files here are only read: closing them cannot lose anything, so its result says nothing.
struct closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, closer>;

// Whether both files hold the same bytes; false too when either could not be read.
bool same_bytes(std::FILE* a, std::FILE* b) {
    // The two pieces live on the heap rather than on the stack.
    const auto one = std::make_unique<char[]>(piece);
    const auto other = std::make_unique<char[]>(piece);
    for (;;) {
        const std::size_t n = std::fread(one.get(), 1, piece, a);
        const std::size_t m = std::fread(other.get(), 1, piece, b);
        if (n != m || std::memcmp(one.get(), other.get(), n) != 0) return false;
        // A short read ends the comparison: two 100-byte files give n = m = 100, and they match
        // only if both reached their end without a read error.
        if (n < piece) return !std::ferror(a) && !std::ferror(b) && std::feof(a) && std::feof(b);
    }
}

}  // namespace

publish_result publish_if_changed(const std::string& made, const std::string& published) {
    const file_ptr from(std::fopen(made.c_str(), "rb"));
    if (!from) return publish_result::unread;
    // An old file that cannot be opened counts as different, so the new bytes are copied in.
    if (const file_ptr old{std::fopen(published.c_str(), "rb")}) {
        if (same_bytes(from.get(), old.get())) return publish_result::unchanged;
        // Comparing consumed the new file, so it is rewound before copying.
        if (std::ferror(from.get()) || std::fseek(from.get(), 0, SEEK_SET) != 0)
            return publish_result::unread;
    }
    textio::text_output out;
    if (!out.open(published)) return publish_result::unwritten;
    const auto bytes = std::make_unique<char[]>(piece);
    for (;;) {
        const std::size_t n = std::fread(bytes.get(), 1, piece, from.get());
        out.write_bytes(std::string_view(bytes.get(), n));
        // The copy stops at the first short read, whether at the end or on an error.
        if (n < piece) break;
    }
    if (std::ferror(from.get())) {
        // On a read error the output is abandoned, leaving the published file as it was.
        out.abandon();
        return publish_result::unread;
    }
    return out.close() ? publish_result::replaced : publish_result::unwritten;
}

bool write_stamp(const std::string& stamp) {
    textio::text_output out;
    return out.open(stamp) && out.close();
}

}  // namespace tunecheck
