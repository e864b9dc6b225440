#include "tunehdr/make_header.h"

#include <cstring>

#include "textio/line_loops.h"
#include "tunehdr/define_sse2.h"
#include "tunehdr/song_entry.h"

namespace tunehdr {

bool header_is_the_list(const textio::text_input& list) {
    return textio::same_file(textio::identify(header_name), list.file());
}

namespace {

// A song entry's #define by the plain rules: "#define", a tab, the symbol, a tab, the number and
// CR LF. The name is upper-cased where it stands in the line, which is the tool's to edit.
TEXTIO_NOINLINE void write_define(textio::text_output& header, textio::text_line& line) {
    const song_entry entry = convert_song_entry(line.content());
    to_upper_ascii(line.data + (entry.name.data() - line.data), entry.name.size());
    const std::string_view pieces[] = {"#define\t", entry.prefix, entry.name, "\t", entry.number,
                                       "\r\n"};
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    if (size > textio::text_output::largest_reserve) {
        for (std::string_view piece : pieces) header.write_bytes(piece);
        return;
    }
    char* at = header.reserve(size);
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;  // no prefix: a view of nothing at all
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    header.commit(size);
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
