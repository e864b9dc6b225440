/*
 * Scans a file in 64 KiB blocks for the CRs that join lines and the text that stands after the
 * first Ctrl-Z, counting lines and columns as the tools do. The state of the scan (after_cr,
 * joining, after_ctrl_z, line, column) carries across blocks. This way a CR at the end of one
 * block is judged by the first byte of the next. Between CRs and Ctrl-Zs, memchr skips whole
 * stretches of bytes and only counts their line feeds and columns. Once a Ctrl-Z is seen, every
 * later byte is inspected one at a time.
 */
#include "tunecheck/hidden_bytes.h"

#include <cstring>
#include <memory>

#include "textio/os_file.h"

namespace tunecheck {

namespace {

// Enough of a line to quote it (findings quote sixty bytes) and to tell what it is.
constexpr std::size_t kept_bytes = 64;

// Decides whether a byte after a Ctrl-Z counts as text; a Ctrl-Z itself counts as blank here.
bool is_blank_or_line_end(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1a';
}

}  // namespace

bool read_hidden_bytes(const std::string& name, hidden_bytes& found) {
    namespace os = textio::os;
    // A name with a NUL cannot be passed as a C string. Anything other than a regular file is
    // turned away before it is opened.
    if (name.find('\0') != std::string::npos || !os::identify(name.c_str()).regular) return false;
    const os::handle file = os::open_for_reading(name.c_str());
    if (file == os::no_handle) return false;

    constexpr std::size_t block = 64 * 1024;
    const auto buffer = std::make_unique<char[]>(block);
    std::size_t line = 1;
    // CRs do not advance the column, matching the tools, which drop them.
    std::size_t column = 1;  // of the next byte that is not a CR
    bool after_cr = false;   // the byte before is a CR
    bool joining = false;    // the text after a lone CR is being gathered
    bool after_ctrl_z = false;
    bool line_after_has_text = false;
    bool read = true;
    for (;;) {
        const std::ptrdiff_t got = os::read_block(file, buffer.get(), block);
        if (got <= 0) {
            // A read of 0 bytes is the end of the file; a negative result is a read error, and the
            // function then returns false.
            read = got == 0;
            break;
        }
        const char* const bytes = buffer.get();
        const std::size_t size = static_cast<std::size_t>(got);
        std::size_t next_ctrl_z = 0;  // where the next Ctrl-Z of the block is, once looked for
        bool ctrl_z_known = false;
        for (std::size_t i = 0; i < size; ++i) {
            // Between the bytes that count here (CR, Ctrl-Z) only line feeds are counted, and
            // the column of the next byte: the whole stretch at once.
            if (!after_ctrl_z && !after_cr && !joining) {
                // The Ctrl-Z is looked for once per block and reused while the scan stays before
                // it.
                if (!ctrl_z_known || next_ctrl_z < i) {
                    const void* z = std::memchr(bytes + i, '\x1a', size - i);
                    next_ctrl_z = z ? static_cast<std::size_t>(static_cast<const char*>(z) - bytes) : size;
                    ctrl_z_known = true;
                }
                // The CR search stops at the Ctrl-Z, so the stretch ends at whichever of the two
                // comes first. Both are then handled one byte at a time below.
                const void* cr = std::memchr(bytes + i, '\r', next_ctrl_z - i);
                const std::size_t stop =
                    cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) : next_ctrl_z;
                for (std::size_t at = i; at < stop;) {
                    const void* lf = std::memchr(bytes + at, '\n', stop - at);
                    if (!lf) {
                        column += stop - at;
                        break;
                    }
                    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
                    ++found.line_feeds;
                    ++line;
                    column = 1;
                    at = end + 1;
                }
                // i is left on the CR or Ctrl-Z that ended the stretch, so the code below handles
                // it; reaching the block's end finishes the block.
                i = stop;
                if (i == size) break;
            }
            const char c = bytes[i];
            // A line after the Ctrl-Z counts once it holds a non-blank byte. Only the first such
            // line is gathered, from its first text on, up to 64 bytes and without CRs. For
            // example, Ctrl-Z, line feed, "  ab c", line feed gives one line, kept as "ab c".
            if (after_ctrl_z) {
                if (c == '\n') {
                    line_after_has_text = false;
                } else if (!is_blank_or_line_end(c)) {
                    if (!line_after_has_text) ++found.lines_after_ctrl_z;
                    line_after_has_text = true;
                    found.text_after_ctrl_z = true;
                    if (found.lines_after_ctrl_z == 1 &&
                        found.first_after_ctrl_z.size() < kept_bytes)
                        found.first_after_ctrl_z += c;
                } else if (line_after_has_text && found.lines_after_ctrl_z == 1 && c != '\r' &&
                           found.first_after_ctrl_z.size() < kept_bytes) {
                    found.first_after_ctrl_z += c;
                }
                continue;
            }
            if (c == '\x1a') {
                after_ctrl_z = true;
                found.ctrl_z_line = line;
                found.ctrl_z_column = column;
                continue;
            }
            // A second CR ends the joined text, since that text runs only up to the next CR or
            // line feed.
            if (c == '\r') {
                after_cr = true;
                joining = false;
                continue;
            }
            if (c == '\n') {
                ++found.line_feeds;
                ++line;
                column = 1;
                after_cr = false;
                joining = false;
                continue;
            }
            if (after_cr) {
                found.joining_crs.push_back({line, column, {}});
                joining = true;
                after_cr = false;
            }
            if (joining && found.joining_crs.back().joined.size() < kept_bytes)
                found.joining_crs.back().joined += c;
            ++column;
        }
    }
    // A failed close also reports the file as unread.
    if (!os::close_file(file)) read = false;
    return read;
}

}  // namespace tunecheck
