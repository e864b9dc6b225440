#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/line_loops.h"
#include "tunehdr/song_entry.h"

// Why this file exists: song entry lines are nearly all of a song list, and writing their #define
// through the plain rules of song_entry.h costs the header generator about four times the
// instructions a byte (10 MB of bench/run.py's list: 22.8 against 5.9), and tunecheck takes each
// clean song entry's symbol from it too. This is the one other statement of those rules (the
// digits, the separators, the name up to the comma, upper case, the prefix), in 16-byte SSE2 steps,
// which every x86-64 processor has. It is held against the plain model of the tests and the
// fuzzers; where it would need more than sixteen bytes of digits or separators it gives up, and the
// plain rules write the line.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TUNEHDR_DEFINE_SSE2 1

namespace tunehdr {

// A #define takes at most the song entry line's length and this many bytes: "#define\t", "MUS_",
// a tab and CR LF, less the 's'.
constexpr std::size_t define_size_beyond_line = 14;

// What the sixteen-byte steps find in a song entry line.
struct song_entry_sse2 {
    std::size_t digits;     // the number's digits from position 1, leading zeros and all
    std::size_t zeros;      // the leading zeros among them that the number loses (not worked
                            // out with the identifier check, whose callers rarely need them)
    std::size_t name_at;    // where the name starts
    std::size_t name_size;  // up to the comma or the line's end
    char* symbol_end;       // the byte after the symbol written
    bool identifier;        // every byte of the symbol is one of a C identifier (when asked)
    bool has_value;         // the number has at most eight digits, zeros and all (when asked),
    std::uint32_t value;    // and this value
};

// Writes the symbol of the song entry line `line`, which a CR follows (as every line of clean CR
// LF text has), at `to`, and finds its parts. `to` has room for the line's length, "MUS_" and
// textio::line_slack more bytes, which may be written over; the line's slack must be readable.
// With `check_identifier` it also tells whether the symbol holds only the bytes of a C
// identifier, and works out the number's value. False, having written nothing that counts, for a
// line it leaves to the plain rules.
//
// No CR stands inside a line, so the CR after it ends the digits, the separators and the name
// wherever the line ends, and nothing needs measuring against the line's length.
template <bool check_identifier>
TEXTIO_INLINE inline bool scan_song_entry_sse2(char* to, std::string_view line, song_entry_sse2& found) {
    const char* text = line.data();
    auto mask_of = [](__m128i equal) {
        return static_cast<unsigned>(_mm_movemask_epi8(equal));
    };
    auto equal_to = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // The bytes from `low` to `high`: one add moves that range to the bottom of the signed bytes,
    // and everything else above it.
    auto within = [](__m128i v, char low, char high) {
        const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
        return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + (high - low) + 1)));
    };
    // Each mask covers sixteen bytes; bit 16 stands for "not within them", so that every count
    // below finds a bit.
    constexpr unsigned beyond = 1u << 16;

    // The digits from position 1 on, then where the name starts: after one '=' most of the time,
    // otherwise after whatever run of separators follows the digits.
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 1));
    const unsigned digit = mask_of(within(head, '0', '9'));
    const std::size_t digits = static_cast<std::size_t>(std::countr_zero(~digit | beyond));
    if (digits == 16) return false;
    std::size_t from = 2 + digits;
    if (text[1 + digits] != '=' || is_separator(text[2 + digits])) {
        const unsigned separator =
            mask_of(_mm_or_si128(_mm_or_si128(equal_to(head, ' '), equal_to(head, '=')),
                                 equal_to(head, '\t')));
        from = 1 + static_cast<std::size_t>(std::countr_zero((~separator | beyond) & (~0u << digits)));
        if (from > 16) return false;
    }
    std::size_t zeros = 0;
    if (!check_identifier && text[1] == '0') {
        zeros = static_cast<std::size_t>(std::countr_zero(~mask_of(equal_to(head, '0')) | beyond));
        zeros = std::min(zeros, digits - 1);
    }

    // The name, upper-cased sixteen bytes at a time up to the piece that holds the comma or the
    // CR: a signed compare with 0x60 picks the bytes from 0x61 to 0x7F. The first piece decides
    // the prefix: a name shorter than "MUS_" or "SE_" has its comma or CR within the bytes
    // compared, so it never passes for one.
    const __m128i lowered = _mm_set1_epi8(0x20);
    const __m128i lower_start = _mm_set1_epi8(0x60);
    auto upper = [&](__m128i v) {
        return _mm_sub_epi8(v, _mm_and_si128(_mm_cmpgt_epi8(v, lower_start), lowered));
    };
    auto name_ends = [&](__m128i v) { return mask_of(_mm_or_si128(equal_to(v, ','), equal_to(v, '\r'))); };
    // The bytes of an upper-cased piece that no C identifier holds.
    auto not_identifier = [&](__m128i v) {
        return ~mask_of(_mm_or_si128(_mm_or_si128(within(v, '0', '9'), within(v, 'A', 'Z')),
                                     equal_to(v, '_'))) & 0xffffu;
    };
    __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    unsigned ends = name_ends(piece);
    __m128i upper_piece = upper(piece);
    unsigned bad_piece = check_identifier ? not_identifier(upper_piece) : 0;
    unsigned bad_before = 0;  // in the pieces before the last
    const auto head_word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(upper_piece));
    const std::uint32_t mus = 'M' | 'U' << 8 | 'S' << 16 | '_' << 24;
    const std::uint32_t se = 'S' | 'E' << 8 | '_' << 16;
    const bool has_prefix = head_word == mus || (head_word & 0xffffff) == se;
    std::memcpy(to, "MUS_", 4);
    char* out = to + (has_prefix ? 0 : 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), upper_piece);
    std::size_t name_size = 0;
    while (ends == 0) {
        name_size += 16;
        piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + name_size));
        upper_piece = upper(piece);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + name_size), upper_piece);
        ends = name_ends(piece);
        if (check_identifier) {
            bad_before |= bad_piece;
            bad_piece = not_identifier(upper_piece);
        }
    }
    const auto last = static_cast<std::size_t>(std::countr_zero(ends));
    // Of the last piece, only the bytes before the name's end count.
    const bool identifier = (bad_before | (bad_piece & ((1u << last) - 1))) == 0;
    name_size += last;
    found = {digits, zeros, from, name_size, out + name_size, identifier, false, 0};
    if (check_identifier && digits <= 8) {
        // The eight bytes from the first digit, in the machine's (little-endian) order: the digits
        // moved to the top, zero bytes below them standing for leading zeros, then pairs, fours
        // and eights of digits put together.
        std::uint64_t v;
        std::memcpy(&v, text + 1, 8);
        v = (v << (8 * (8 - digits))) & 0x0F0F0F0F0F0F0F0Fu;
        v = (v * 2561) >> 8 & 0x00FF00FF00FF00FFu;
        v = (v * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
        v = (v * 42949672960001u) >> 32;
        found.has_value = true;
        found.value = static_cast<std::uint32_t>(v);
    }
    return true;
}

// Writes "#define<TAB>SYMBOL<TAB>number" and CR LF for the song entry line `line`, which a CR
// follows, into `to`. `to` has room for the line's length, define_size_beyond_line and
// textio::line_slack more bytes, which may be written over; the line's slack must be readable.
// Gives the size written, or 0, having written nothing that counts, for a line it leaves to the
// plain rules.
TEXTIO_INLINE inline std::size_t write_define_sse2(char* to, std::string_view line) {
    song_entry_sse2 entry;
    std::memcpy(to, "#define\t", 8);
    if (!scan_song_entry_sse2<false>(to + 8, line, entry)) return 0;
    char* out = entry.symbol_end;
    *out++ = '\t';
    std::memcpy(out, line.data() + 1 + entry.zeros, 16);  // the number has fewer than sixteen digits here
    out += entry.digits - entry.zeros;
    out[0] = '\r';
    out[1] = '\n';
    return static_cast<std::size_t>(out + 2 - to);
}

}  // namespace tunehdr

#endif
