// One fragment line through the marker and renumbering rules, against the plain model of them.
// The first byte holds the renumbering switch (bit 0), the next four the song counter; the rest,
// up to any LF and without CR bytes, is the line's content.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tunelist/list_rules.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const bool renumber = data[0] & 1;
    std::uint32_t raw_counter;
    std::memcpy(&raw_counter, data + 1, 4);
    const std::int32_t before = static_cast<std::int32_t>(raw_counter & 0x7fffffffu);

    std::string content;
    for (char c : fuzz::bytes_of(data + 5, size - 5)) {
        if (c == '\n') break;
        if (c != '\r') content += c;
    }

    std::int32_t counter = before;
    std::string written = content;
    tunelist::line_edit edit;
    if (tunelist::apply_fragment_rules(content, counter, renumber, edit))
        written = std::string(edit.head_text()) + content.substr(edit.keep_from);

    std::int32_t expected_counter = before;
    FUZZ_CHECK(written == reference::fragment_line(content, expected_counter, renumber));
    FUZZ_CHECK(counter == expected_counter);
    return 0;
}
