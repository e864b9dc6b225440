#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/inlining.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TEXTIO_SSE2 1
#endif

// Where GCC or Clang build for x86, the 256-bit compares are compiled in too and chosen at run
// time on processors that have them.
#if defined(TEXTIO_SSE2) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTIO_AVX2 1
#endif

// The fast path of the tools: the loops that carry every line of a list from the input to the
// output, copy_lines() (tunelist) and visit_lines() (tunehdr).
//
// Why it exists: nearly every line of a list is clean CR LF text that goes out as it came in.
// The loops find line ends 64 bytes at a time and hand the clean lines to the tool straight from
// the input's block, then write each unbroken run of lines that the tool kept as one piece,
// never copying a line. Against the same loops over text_input::read_lines() (a memchr for each
// line end, each line copied to the output), they bring tunelist from 12.1 to 3.1 and tunehdr
// from 11.4 to 5.9 instructions a byte (bench/run.py, 10 MB lists, callgrind). The reading rules
// themselves are text_input's: a line that is not clean CR LF text (a bare LF, a CR elsewhere)
// goes through text_input::cut_line(), the plain way; tests hold both loops to read_lines() on
// a table of inputs, and the fuzzers on any.
namespace textio {

// Hands a tool the line it was lent back to the output: bytes of the input's block, which the
// loop writes out before it reads on. Only the loops make one, so a line can be written this way
// only while it is lent.
class line_writer {
public:
    // The line from content position `from` on, with its line end. Lines that follow each other
    // in the block are gathered and written as one piece.
    void write_line(const text_line& line, std::size_t from = 0) {
        out_.write_lent(line.data + from, line.content_size - from + (line.crlf_follows ? 2 : 0));
        if (line.newline && !line.crlf_follows) out_.write_bytes("\r\n");
    }

private:
    friend struct line_loops;
    explicit line_writer(text_output& out) : out_(out) {}
    text_output& out_;
};

// Copies every line of `in` to `out`, in order. look(line) is called exactly once for each line,
// in order (a tool may count lines in it, as tunelist counts song entries), and says whether the
// line goes out as it stands, unchanged or edited in place without a change of length; its bytes
// are left as they were when it says no, and replace(line, writer) then writes what goes out
// instead (or nothing), and returns false to stop the copy there. False when reading failed
// partway.
template <class Look, class Replace>
bool copy_lines(text_input& in, text_output& out, Look&& look, Replace&& replace);

// Hands every line of `in` to visit(line, writer), in order, for a tool that writes something of
// its own for each line. False when reading failed partway.
template <class Visit>
bool visit_lines(text_input& in, text_output& out, Visit visit);

// Hands every line of `in` to visit(line), in order, for a tool that writes none of them. False
// when reading failed partway.
template <class Visit>
bool visit_lines(text_input& in, Visit visit);

// The machinery of both loops.
struct line_loops {
    static constexpr std::size_t chunk_size = 64;
    static constexpr std::size_t chunks_per_scan = 512;
    static constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

    // Bit i of a mask stands for byte i of a chunk.
    struct byte_masks {
        std::uint64_t lf = 0;
        std::uint64_t cr = 0;
    };

    // A chunk of the last scan: where its 64 bytes start, its LF bytes, and whether it keeps the
    // text clean: every LF right after a CR, every CR right before an LF.
    struct chunk_record {
        std::size_t offset;
        std::uint64_t lf;
        bool clean;
    };

    // The line ends of a block found 64 bytes at a time, and the clean stretches among them.
    struct block_scan {
        std::size_t scanned = 0;  // bytes before it are recorded in chunks
        std::array<chunk_record, chunks_per_scan> chunks{};
        std::size_t chunks_scanned = 0;
        std::size_t next_chunk = 0;     // the first of them not yet entered
        bool cr_before_scanned = false;  // the byte before `scanned` is CR
        std::size_t chunk = 0;           // where the chunk being handed out starts
        std::uint64_t line_ends = 0;     // its LF bytes not yet handed out
        std::size_t clean_from = nowhere;  // [clean_from, end of that chunk) is clean CR LF text

        // For a block read anew: its first byte starts a line.
        void restart(std::size_t at) {
            scanned = chunk = at;
            chunks_scanned = next_chunk = 0;
            cr_before_scanned = false;
            line_ends = 0;
            clean_from = nowhere;
        }
    };

    // Why keep_lines() stopped.
    enum class line_stop {
        scanned_all,  // no line end left in the bytes scanned; scan_more() may find more
        not_kept,     // a clean line that look() did not keep
        not_clean,    // a line with a CR out of place or a bare LF: cut_line() first
    };

    // The masks of data[0, size), size at most 64, one byte at a time: the way of machines
    // without SSE2 (ARM), and of every file's last bytes.
    static byte_masks find_line_bytes_bytewise(const char* data, std::size_t size) {
        byte_masks m;
        for (std::size_t i = 0; i < size; ++i) {
            m.lf |= std::uint64_t{data[i] == '\n'} << i;
            m.cr |= std::uint64_t{data[i] == '\r'} << i;
        }
        return m;
    }

    // The masks of the 64 bytes at data.
    static byte_masks find_line_bytes(const char* data) {
#ifdef TEXTIO_SSE2
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        byte_masks m;
        for (int i = 0; i < 4; ++i) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
            // The move mask is 16 bits wide: no sign to worry about.
            m.lf |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))}
                    << (16 * i);
            m.cr |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))}
                    << (16 * i);
        }
        return m;
#else
        return find_line_bytes_bytewise(data, chunk_size);
#endif
    }

#ifdef TEXTIO_AVX2
    __attribute__((target("avx2"))) static byte_masks find_line_bytes_avx2(const char* data) {
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i cr = _mm256_set1_epi8('\r');
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        auto bits = [](__m256i equal) __attribute__((target("avx2"))) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(equal))};
        };
        byte_masks m;
        m.lf = bits(_mm256_cmpeq_epi8(low, lf)) | bits(_mm256_cmpeq_epi8(high, lf)) << 32;
        m.cr = bits(_mm256_cmpeq_epi8(low, cr)) | bits(_mm256_cmpeq_epi8(high, cr)) << 32;
        return m;
    }

    static bool has_avx2() {
        static const bool available = __builtin_cpu_supports("avx2");
        return available;
    }
#endif

    // Records one chunk of `size` bytes; gives whether its last byte is CR, for the next chunk.
    static bool record_chunk(chunk_record& to, std::size_t offset, byte_masks m, std::size_t size,
                             bool cr_before) {
        std::uint64_t lf_after_cr = (m.cr << 1) | std::uint64_t{cr_before};
        if (size < chunk_size) lf_after_cr &= (std::uint64_t{1} << size) - 1;
        to = {offset, m.lf, m.lf == lf_after_cr};
        return (m.cr >> (size - 1)) & 1;
    }

    static bool scan_full_chunks(const char* buffer, std::size_t at, std::size_t count,
                                 bool cr_before, chunk_record* to) {
        for (std::size_t i = 0; i < count; ++i, at += chunk_size)
            cr_before = record_chunk(to[i], at, find_line_bytes(buffer + at), chunk_size, cr_before);
        return cr_before;
    }

#ifdef TEXTIO_AVX2
    __attribute__((target("avx2"))) static bool scan_full_chunks_avx2(const char* buffer,
                                                                      std::size_t at,
                                                                      std::size_t count,
                                                                      bool cr_before,
                                                                      chunk_record* to) {
        for (std::size_t i = 0; i < count; ++i, at += chunk_size)
            cr_before =
                record_chunk(to[i], at, find_line_bytes_avx2(buffer + at), chunk_size, cr_before);
        return cr_before;
    }
#endif

    // Finds the line ends in the bytes read but not yet scanned, up to 512 chunks of 64 bytes (at
    // the end of the file the last chunk may be shorter), and whether each chunk keeps the text
    // clean; false when there were none. A CR that is the last byte scanned is judged with the
    // next chunk.
    TEXTIO_NOINLINE static bool scan_more(text_input& in, block_scan& scan) {
        chunk_record* records = scan.chunks.data();
        std::size_t at = scan.scanned;
        std::size_t count = std::min((in.end_ - at) / chunk_size, chunks_per_scan);
        bool cr_before = scan.cr_before_scanned;
#ifdef TEXTIO_AVX2
        if (has_avx2())
            cr_before = scan_full_chunks_avx2(in.buffer_, at, count, cr_before, records);
        else
#endif
            cr_before = scan_full_chunks(in.buffer_, at, count, cr_before, records);
        at += count * chunk_size;
        std::size_t tail = in.end_ - at;
        if (in.at_end_ && tail > 0 && tail < chunk_size && count < chunks_per_scan) {
            cr_before = record_chunk(records[count], at,
                                     find_line_bytes_bytewise(in.buffer_ + at, tail), tail,
                                     cr_before);
            ++count;
            at += tail;
        }
        scan.chunks_scanned = count;
        scan.next_chunk = 0;
        scan.cr_before_scanned = cr_before;
        scan.scanned = at;
        return count > 0;
    }

    // Hands each line of clean CR LF text to look(line), in order, for as long as look keeps it;
    // stops at the first line it does not keep, at the first line that is not clean, or when the
    // line ends scanned so far are used up. The line it stopped at runs from `start` to its LF
    // at `lf`. Nothing here calls out, so the loop keeps its variables in registers.
    template <class Look>
    static line_stop keep_lines(text_input& in, block_scan& scan, Look& look, std::size_t& start,
                                std::size_t& lf);

    template <class Look, class Replace>
    static bool copy(text_input& in, text_output& out, Look& look, Replace& replace);
    // The tool's visit is taken by value, as the tool gave it: held in this frame, what it
    // captured stays in registers.
    template <class Visit>
    static bool visit(text_input& in, text_output& out, Visit visit);
};

template <class Look>
line_loops::line_stop line_loops::keep_lines(text_input& in, block_scan& scan, Look& look,
                                             std::size_t& start, std::size_t& lf) {
    char* const buffer = in.buffer_;
    std::size_t begin = in.begin_;
    std::size_t chunk = scan.chunk;
    std::size_t clean_from = scan.clean_from;
    std::uint64_t ends = scan.line_ends;
    std::size_t next = scan.next_chunk;
    line_stop stop;
    for (;;) {
        if (ends == 0) {
            if (next == scan.chunks_scanned) {
                stop = line_stop::scanned_all;
                break;
            }
            const chunk_record& entered = scan.chunks[next];
            chunk = entered.offset;
            ends = entered.lf;
            if (!entered.clean) {
                clean_from = nowhere;
            } else if (clean_from == nowhere) {
                clean_from = chunk;
            }
            ++next;
            continue;
        }
        const std::size_t line_lf = chunk + static_cast<std::size_t>(std::countr_zero(ends));
        const std::size_t line_start = begin;
        ends &= ends - 1;
        begin = line_lf + 1;
        // In a clean stretch the byte before an LF is a CR of the same line: a line starting
        // at the stretch's first byte follows a CR, never an LF.
        if (line_start < clean_from) {
            stop = line_stop::not_clean;
        } else {
            text_line line{buffer + line_start, line_lf - 1 - line_start, true, true};
            if (look(line)) continue;
            stop = line_stop::not_kept;
        }
        start = line_start;
        lf = line_lf;
        break;
    }
    in.begin_ = begin;
    scan.chunk = chunk;
    scan.clean_from = clean_from;
    scan.line_ends = ends;
    scan.next_chunk = next;
    return stop;
}

template <class Look, class Replace>
bool line_loops::copy(text_input& in, text_output& out, Look& look, Replace& replace) {
    line_writer writer(out);
    block_scan scan;
    std::size_t start = 0;
    std::size_t lf = 0;
    do {
        scan.restart(in.begin_);
        std::size_t run = in.begin_;  // the lines from here on go out as they stand
        auto write_run = [&](std::size_t upto) {
            out.write_bytes(std::string_view(in.buffer_ + run, upto - run));
        };
        // A line that does not stand in the block as it goes out: looked at once, as every line.
        auto keep_or_replace = [&](text_line& line) {
            if (!look(line)) return replace(line, writer);
            writer.write_line(line);
            return true;
        };
        bool go_on = true;
        while (go_on) {
            line_stop stop = keep_lines(in, scan, look, start, lf);
            if (stop == line_stop::scanned_all) {
                if (scan_more(in, scan)) continue;
                break;
            }
            write_run(start);
            run = lf + 1;
            if (stop == line_stop::not_kept) {
                text_line line{in.buffer_ + start, lf - 1 - start, true, true};
                go_on = replace(line, writer);
            } else {
                text_line line = in.cut_line(start, lf);
                go_on = keep_or_replace(line);
            }
        }
        if (go_on) {
            write_run(in.begin_);
            text_line line;
            if (in.last_line(line)) go_on = keep_or_replace(line);
        }
        out.take_back_lent();  // nothing may point into the block once it is read over
        if (!go_on) return true;
    } while (in.refill());
    return !in.failed_;
}

template <class Visit>
bool line_loops::visit(text_input& in, text_output& out, Visit visit) {
    line_writer writer(out);
    auto visit_and_go_on = [&visit, &writer](text_line& line) TEXTIO_INLINE {
        visit(line, writer);
        return true;
    };
    block_scan scan;
    std::size_t start = 0;
    std::size_t lf = 0;
    do {
        scan.restart(in.begin_);
        for (;;) {
            // Every clean line is visited inside keep_lines(); it stops only at the others.
            if (keep_lines(in, scan, visit_and_go_on, start, lf) == line_stop::scanned_all) {
                if (scan_more(in, scan)) continue;
                break;
            }
            text_line line = in.cut_line(start, lf);
            visit(line, writer);
        }
        text_line line;
        if (in.last_line(line)) visit(line, writer);
        out.take_back_lent();
    } while (in.refill());
    return !in.failed_;
}

template <class Look, class Replace>
bool copy_lines(text_input& in, text_output& out, Look&& look, Replace&& replace) {
    return line_loops::copy(in, out, look, replace);
}

template <class Visit>
bool visit_lines(text_input& in, text_output& out, Visit visit) {
    return line_loops::visit(in, out, visit);
}

template <class Visit>
bool visit_lines(text_input& in, Visit visit) {
    text_output nowhere;  // never opened: nothing is written to it
    return line_loops::visit(
        in, nowhere, [&visit](text_line& line, line_writer&) TEXTIO_INLINE { visit(line); });
}

}  // namespace textio
