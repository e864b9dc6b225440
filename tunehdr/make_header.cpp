/*
 * Turns a song list into the header line by line through visit_lines: song entry lines become
 * #define lines, header lines are copied, and every other line is dropped. A song entry goes to
 * the SSE2 writer when it is built in, the line is followed by CR LF, and its longest possible
 * define fits one reserve. Otherwise, or when that writer declines the line, write_define builds
 * it by the plain rules from convert_song_entry.
 */
#include "tunehdr/make_header.h"

#include <algorithm>
#include <string>

#include "textio/line_loops.h"
#include "tunehdr/define_sse2.h"
#include "tunehdr/song_entry.h"

namespace tunehdr {

// File identities are compared, not names, so a header reached by another path still counts as the
// list.
bool header_is_the_list(const textio::text_input& list) {
    return textio::same_file(textio::identify(header_name), list.file());
}

namespace {

// A song entry's #define by the plain rules: "#define", a tab, the symbol, a tab, the number and
// CR LF.
TEXTIO_NOINLINE void write_define(textio::text_output& header, const textio::text_line& line) {
    const song_entry entry = convert_song_entry(line.content());
    constexpr std::string_view define = "#define\t";
    // For symbol "MUS_TITLE" and number "12": 8 + 9 + 1 + 2 + 2 = 22 bytes.
    const std::size_t size = define.size() + symbol_size(entry) + 1 + entry.number.size() + 2;
    if (char* at = header.reserve(size)) {
        at = std::copy(define.begin(), define.end(), at);
        at = write_symbol(at, entry);
        *at++ = '\t';
        at = std::copy(entry.number.begin(), entry.number.end(), at);
        *at++ = '\r';
        *at = '\n';
        header.commit(size);
        return;
    }
    // A line longer than the buffer takes: its symbol on its own.
    std::string symbol(symbol_size(entry), '\0');
    write_symbol(symbol.data(), entry);
    for (std::string_view piece : {define, std::string_view(symbol), std::string_view("\t"),
                                   entry.number, std::string_view("\r\n")})
        header.write_bytes(piece);
}

}  // namespace

bool make_header(textio::text_input& list, textio::text_output& header) {
    return textio::visit_lines(list, header, [&](textio::text_line& line, textio::line_writer& lines)
                                                 TEXTIO_INLINE {
        const std::string_view content = line.content();
        if (is_song_entry_line(content)) {
#ifdef TUNEHDR_DEFINE_SSE2
            const std::size_t most = content.size() + define_size_beyond_line;
            if (line.crlf_follows && most <= textio::text_output::largest_reserve) {
                // Only the size written is committed; a return of 0 leaves the reserved bytes
                // uncounted, and the line falls through to write_define.
                if (std::size_t written = write_define_sse2(header.reserve(most), content)) {
                    header.commit(written);
                    return;
                }
            }
#endif
            write_define(header, line);
        } else if (is_header_line(content)) {
            lines.write_line(line, 1);
        }
    });
}

}  // namespace tunehdr
