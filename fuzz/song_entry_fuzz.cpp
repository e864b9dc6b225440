// Song entry conversion on fuzzer bytes: 's', a digit chosen by the first byte, then the rest,
// without CR or LF. The plain rules and the sixteen-byte way must both give the #define that the
// plain model of the rules gives.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tunehdr/define_sse2.h"
#include "tunehdr/song_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string line = "s";
    line += static_cast<char>('0' + data[0] % 10);
    for (char c : fuzz::bytes_of(data + 1, size - 1))
        if (c != '\r' && c != '\n' && c != '\x1a') line += c;
    FUZZ_CHECK(tunehdr::is_song_entry_line(line));
    const std::string expected = reference::header_of(line);

    // The plain rules. Digits, commas and letters after the line must not count.
    const std::string padded = line + "9,_a9,_a";
    const tunehdr::song_entry entry =
        tunehdr::convert_song_entry(std::string_view(padded).substr(0, line.size()));
    std::string symbol(tunehdr::symbol_size(entry), '?');
    tunehdr::write_symbol(symbol.data(), entry);
    FUZZ_CHECK("#define\t" + symbol + "\t" + std::string(entry.number) + "\r\n" == expected);

#ifdef TUNEHDR_DEFINE_SSE2
    // The sixteen-byte way, on the line as clean CR LF text holds it.
    const std::string crlf = line + "\r\n" + "9,_aSE_MUS_9,_a9,";
    std::string to(line.size() + tunehdr::define_size_beyond_line + textio::line_slack, '?');
    if (std::size_t written = tunehdr::write_define_sse2(to.data(), std::string_view(crlf).substr(0, line.size()))) {
        to.resize(written);
        FUZZ_CHECK(to == expected);

        // The parts on their own, as tunecheck takes them: the symbol, whether it is a C
        // identifier, where the name stands and the number.
        tunehdr::song_entry_sse2 parts;
        std::string room(line.size() + 4 + textio::line_slack, '?');
        const std::string_view clean = std::string_view(crlf).substr(0, line.size());
        FUZZ_CHECK(tunehdr::scan_song_entry_sse2<true>(room.data(), clean, parts));
        FUZZ_CHECK(std::string(room.data(), parts.symbol_end) == symbol);
        bool identifier = true;
        for (char c : symbol)
            identifier = identifier && (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
        FUZZ_CHECK(parts.identifier == identifier);
        FUZZ_CHECK(parts.name_at == static_cast<std::size_t>(entry.name.data() - padded.data()));
        FUZZ_CHECK(parts.name_size == entry.name.size());
        std::size_t zeros = 0;
        while (zeros + 1 < parts.digits && line[1 + zeros] == '0') ++zeros;
        FUZZ_CHECK(line.substr(1 + zeros, parts.digits - zeros) == entry.number);
        FUZZ_CHECK(parts.has_value == (parts.digits <= 8));
        if (parts.has_value) {
            std::uint32_t value = 0;
            for (char digit : entry.number) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
            FUZZ_CHECK(parts.value == value);
        }
    }
#endif
    return 0;
}
