#pragma once

#include <cstddef>
#include <string_view>

// The text files of the tools: the definition list, the fragments, the song list and mus_def.h.
// Everything the tools read and write goes through textio, under one set of byte rules:
// - reading drops every CR byte wherever it stands, and the first Ctrl-Z byte ends the file
//   (text_input.h);
// - writing puts out every line feed as CR LF (text_output.h);
// - every other byte, NUL and 0x80 to 0xFF included, passes unchanged both ways.
// Lines are physical lines of any length, never cut into pieces.
namespace textio {

// Size of one read and of the output buffer. Fuzz builds shrink it to a few bytes, so that
// block ends fall everywhere in short inputs.
#ifndef TEXTIO_BLOCK_SIZE
#define TEXTIO_BLOCK_SIZE (256 * 1024)
#endif
constexpr std::size_t block_size = TEXTIO_BLOCK_SIZE;

// Bytes after a line's content that may always be read (their values mean nothing), so that a
// line can be looked at eight or sixteen bytes at a time without a check at its end.
constexpr std::size_t line_slack = 16;

// One line as the tools see it: its content with every CR byte dropped, and whether a line feed
// ended it. When the two bytes after the content are CR LF (as they are for a line of a CR LF
// file), the line stands in its written form already and goes out as it is. The content may be
// edited in place. A line is lent to the tool for the call it is handed to and no longer: the
// input reads on over its bytes afterwards.
struct text_line {
    char* data = nullptr;
    std::size_t content_size = 0;
    bool newline = false;       // a line feed ended the line; only the last line can lack one
    bool crlf_follows = false;  // data[content_size] and data[content_size + 1] hold CR LF

    std::string_view content() const { return {data, content_size}; }
};

}  // namespace textio
