// The fast line loops against the plain reader on fuzzer bytes: visit_lines() must hand out the
// lines that text_input::read_lines() reads, in order, and copy_lines() must write each line as
// the writing rules give it, looking at every line exactly once, whichever lines the tool keeps.
// Fuzz builds use blocks of a few bytes, so block ends fall everywhere. Each loop must also say,
// at the end, what the bytes say: whether the reading hid some (a CR that ends no line, a
// Ctrl-Z) and whether it read a NUL byte.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textio/line_loops.h"

namespace {

// What a replaced line becomes: its number, in brackets.
std::string replacement(std::size_t number) {
    std::string text = "[";
    text += std::to_string(number);
    text += "]\n";
    return text;
}

struct read_line {
    std::string content;
    bool newline;
    bool operator==(const read_line&) const = default;
};

// What the reading hides, and whether it reads a NUL byte, as the bytes themselves say.
struct hidden_and_nul {
    bool hidden = false;
    bool nul = false;
};

hidden_and_nul expected_of(std::string_view bytes) {
    const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
    hidden_and_nul expected;
    expected.hidden = end < bytes.size();
    for (std::size_t i = 0; i < end; ++i)
        if (bytes[i] == '\r' && (i + 1 == end || bytes[i + 1] != '\n')) expected.hidden = true;
    expected.nul = bytes.substr(0, end).find('\0') != std::string_view::npos;
    return expected;
}

void check_what_was_said(const textio::text_input& in, std::string_view bytes) {
    const hidden_and_nul expected = expected_of(bytes);
    FUZZ_CHECK(in.hid_bytes() == expected.hidden);
    FUZZ_CHECK(in.holds_nul() == expected.nul);
}

std::vector<read_line> plain_lines(std::string_view bytes) {
    textio::text_input in;
    in.notice_nul_bytes();
    FUZZ_CHECK(in.open("in"));
    std::vector<read_line> lines;
    FUZZ_CHECK(in.read_lines([&](const textio::text_line& line) {
        lines.push_back({std::string(line.content()), line.newline});
        return true;
    }));
    check_what_was_said(in, bytes);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes_of(data, size);
    // The first byte says which lines the tool keeps: every line whose number has that bit set.
    const unsigned keep = size > 0 ? data[0] : 0;
    fuzz::write_file("in", bytes);
    const std::vector<read_line> plain = plain_lines(bytes);

    std::vector<read_line> visited;
    {
        textio::text_input in;
        textio::text_output out;
        in.notice_nul_bytes();
        FUZZ_CHECK(in.open("in") && out.open("visited"));
        FUZZ_CHECK(textio::visit_lines(in, out, [&](textio::text_line& line, textio::line_writer& w) {
            visited.push_back({std::string(line.content()), line.newline});
            w.write_line(line);
        }));
        FUZZ_CHECK(out.close());
        check_what_was_said(in, bytes);
    }
    FUZZ_CHECK(visited == plain);

    std::size_t looked = 0;
    std::string expected;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if ((keep >> (i % 8)) & 1) {
            expected += plain[i].content + (plain[i].newline ? "\r\n" : "");
        } else {
            expected += reference::as_written(replacement(i));
        }
    }
    {
        textio::text_input in;
        textio::text_output out;
        FUZZ_CHECK(in.open("in") && out.open("copied"));
        // A line not kept is replaced right after it was looked at: by its number.
        FUZZ_CHECK(textio::copy_lines(
            in, out, [&](textio::text_line&) { return ((keep >> (looked++ % 8)) & 1) != 0; },
            [&](textio::text_line&, textio::line_writer&) {
                out.write_text(replacement(looked - 1));
                return true;
            }));
        FUZZ_CHECK(out.close());
        FUZZ_CHECK(in.hid_bytes() == expected_of(bytes).hidden);
    }
    FUZZ_CHECK(looked == plain.size());
    FUZZ_CHECK(fuzz::read_file("copied") == expected);
    FUZZ_CHECK(fuzz::read_file("visited") == reference::as_copied(bytes));
    return 0;
}
