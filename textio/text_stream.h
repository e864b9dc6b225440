#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/os_file.h"

// The text files of the tools: the definition list, the fragments, the song list and mus_def.h.
// Everything the tools read and write goes through here, under one set of byte rules:
// - reading drops every CR byte wherever it stands, and the first Ctrl-Z byte ends the file;
// - writing puts out every line feed as CR LF;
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
// edited in place; it stays valid until the input reads on past the line, and line_slack bytes
// after it can be read.
struct text_line {
    char* data = nullptr;
    std::size_t content_size = 0;
    bool newline = false;       // a line feed ended the line; only the last line can lack one
    bool crlf_follows = false;  // data[content_size] and data[content_size + 1] hold CR LF

    std::string_view content() const { return {data, content_size}; }
};

// Which file a name or an open stream leads to.
using file_id = os::file_identity;
file_id identify(std::string_view name);

// The name from the root that the system gives `name` when a tool opens it: the current folder
// joined to a relative name, and on Windows the system's own rules applied (a trailing space or
// dot dropped). Empty when the current folder cannot be told.
std::string absolute_name(std::string_view name);
bool is_absolute_name(std::string_view name);

// Two regular files that are one: the same name, a hard link, a symbolic link, or any other
// spelling the system takes for the same file. A device or a pipe is never the same file as
// anything, so /dev/null may be both a fragment and the output.
bool same_file(const file_id& a, const file_id& b);

// Per-line work that the line loops must fold in, whatever the compiler's own judgement of its
// size, and rare work that must stay out of them.
#if defined(__GNUC__) || defined(__clang__)
#define TEXTIO_INLINE __attribute__((always_inline))
#define TEXTIO_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define TEXTIO_INLINE
#define TEXTIO_NOINLINE __declspec(noinline)
#else
#define TEXTIO_INLINE
#define TEXTIO_NOINLINE
#endif

class text_output;

// A text file read in large blocks. A line longer than a block is gathered whole.
class text_input {
public:
    text_input() = default;
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;
    ~text_input();

    // Opens a file by name and reads its first block. A name holding a NUL byte, a name that
    // cannot be opened, a folder and a file that cannot be read all fail. A regular file that
    // is changed while it is read (its size or its time of change at the end differ from those
    // at the open) fails at its end, as a read error.
    bool open(std::string_view name);

    // The next line, or false at the end of the file or after a read error (failed()).
    bool next_line(text_line& line);

    // Copies every line to `out`, in order. look(line) says whether a line goes out as it
    // stands, unchanged or edited in place without a change of length; its bytes are left as
    // they were when it says no, and replace(line) then writes what goes out instead (or nothing)
    // and returns false to stop the copy there. Lines that go out as they stand leave in whole
    // runs straight from the input's block. False when reading failed partway.
    template <class Look, class Replace>
    bool copy_lines(text_output& out, Look&& look, Replace&& replace);

    // Hands every line to visit(line), in order, for a tool that writes something of its own for
    // each line. What visit writes to `out` may point into the line; it is released before the
    // input reads on. False when reading failed partway.
    template <class Visit>
    bool visit_lines(text_output& out, Visit visit);

    // Starts again from the first line: false for what cannot be read twice (a pipe, a
    // terminal), after a read error, and where the system refuses.
    bool rewind();

    // Reads what is left of an input that cannot be read twice into a scratch file of the
    // tool's own, and goes on from there, so that rewind() works. False after a read error or
    // when no scratch file can be had.
    bool read_whole_first();

    void close();

    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }
    file_id file() const;

private:
    static constexpr std::size_t nowhere = static_cast<std::size_t>(-1);
    static constexpr std::size_t chunks_per_scan = 512;

    // Why keep_lines() stopped.
    enum class line_stop {
        scanned_all,  // no line end left in the bytes scanned; scan_more() may find more
        not_kept,     // a clean line that look() did not keep
        not_clean,    // a line with a CR out of place or a bare LF: cut_line() first
    };

    // A chunk of the last scan: where its 64 bytes start, its LF bytes (one bit each), and
    // whether it keeps the text clean: every LF right after a CR, every CR right before an LF.
    struct chunk_record {
        std::size_t offset;
        std::uint64_t lf;
        bool clean;
    };

    void attach(os::handle file, std::string_view name);
    void reset();
    bool refill();
    void scan();
    bool scan_more();

    // Hands each line of clean CR LF text to look(line), in order, for as long as look keeps it;
    // stops at the first line it does not keep, at the first line that is not clean, or when the
    // line ends scanned so far are used up. The line it stopped at runs from `start` to its LF
    // at `lf`. Nothing here calls out, so the loop keeps its variables in registers.
    template <class Look>
    line_stop keep_lines(Look& look, std::size_t& start, std::size_t& lf);

    // The clean line from start to its LF at lf, as it stands.
    text_line clean_line(std::size_t start, std::size_t lf) const {
        return {buffer_ + start, lf - 1 - start, true, true};
    }

    // The line from start to its LF at lf in written form: every CR dropped, CR LF put in place
    // where a dropped CR left room.
    text_line cut_line(std::size_t start, std::size_t lf);

    // After the lines with a line feed: the last line of the file, without one.
    bool last_line(text_line& line);

    os::handle file_ = os::no_handle;
    std::string name_;
    // What the system said of the file when it was opened: a regular file whose size or time of
    // change differs once its end is reached was changed while it was read (an editor saving
    // it, a checkout), and is not taken for a whole one.
    os::file_identity opened_;

    // The block: bytes [begin_, end_) of buffer_ are read and not yet handed out.
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;

    // The line ends found 64 bytes at a time: those before scanned_ are recorded in chunks_.
    std::size_t scanned_ = 0;
    std::array<chunk_record, chunks_per_scan> chunks_{};
    std::size_t chunks_scanned_ = 0;
    std::size_t next_chunk_ = 0;      // the first of them not yet entered
    bool cr_before_scanned_ = false;  // the byte before scanned_ is CR
    std::size_t chunk_ = 0;           // where the chunk being handed out starts
    std::uint64_t line_ends_ = 0;     // its LF bytes not yet handed out
    std::size_t clean_from_ = nowhere;  // [clean_from_, end of that chunk) is clean CR LF text
};

// A text file written in large blocks. The output remembers its first failed write; after it,
// nothing more is written, and close() reports the failure.
//
// An output is published whole or not at all. Where it is a regular file, or does not exist yet,
// the text goes to a new file beside it, which takes its place only when close() finds that
// every write went through; a run that fails or is interrupted leaves the old output as it was
// (or none, where there was none), and no other file behind. For a symbolic link, the file it
// leads to is replaced and the link stays. The output is written in place instead when a rename
// would change what its users see: a device, a pipe or a terminal, a file with more than one
// name (every name must see the new list), a link that leads nowhere, and a file in a folder
// where no new file can be made.
class text_output {
public:
    static constexpr std::size_t largest_reserve = block_size / 2;

    text_output() = default;
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    ~text_output();

    // Whether open(name) would write the file in place: the exceptions above, decided without
    // touching anything.
    static bool writes_in_place(const char* name);

    // Opens the output: a new file beside it, or the file itself where it is written in place.
    // A folder, and a file that this process may not write (read-only), fail, as they would
    // for an open in place.
    bool open(std::string_view name);

    // Standard output, under the same writing rules.
    void open_standard_output();

    // Text under the writing rules: each LF becomes CR LF.
    void write_text(std::string_view text);

    // Bytes already in written form.
    void write_bytes(std::string_view bytes);

    // The line from content position `from` on, with its line end. Lines that follow each other
    // in the input's block are gathered and written as one run.
    void write_line(const text_line& line, std::size_t from = 0) {
        const char* data = line.data + from;
        std::size_t size = line.content_size - from + (line.crlf_follows ? 2 : 0);
        if (run_size_ != 0 && data == run_ + run_size_) {
            run_size_ += size;
        } else {
            start_run(data, size);
        }
        if (line.newline && !line.crlf_follows) write_bytes("\r\n");
    }

    // Room for `size` bytes in written form at the end of the buffer, to be filled and then
    // committed; the line_slack bytes after the room may be written over too. Pieces up to
    // largest_reserve always get it; a larger one gets null (write it with write_bytes()).
    char* reserve(std::size_t size) {
        if (size > room_) return make_room(size);
        return buffer_ + used_;
    }
    void commit(std::size_t size) {
        used_ += size;
        room_ -= size;
    }

    // Writes out everything buffered.
    void flush();

    // Flushes and closes, and puts a new file in the output's place; true when every write, the
    // close and that step went through. Otherwise the old output stays.
    bool close();

    // For a run that failed: removes the new file, so that the old output stays. Written in
    // place, the output keeps what was written so far.
    void abandon();

    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }

    // The file that no input may be: the output as it was before the run where it is replaced,
    // the file being written where it is written in place.
    const file_id& target() const { return target_; }

private:
    friend class text_input;

    void attach(os::handle file, std::string_view name);
    void start_run(const char* data, std::size_t size);
    char* make_room(std::size_t size);
    void count_room() { room_ = run_size_ != 0 ? 0 : block_size - used_; }
    void append(const char* data, std::size_t size);
    void write_out(const char* data, std::size_t size);

    // Copies or writes out the gathered lines; called before the input reads its next block.
    void release_lines();

    os::handle file_ = os::no_handle;
    std::string name_;
    file_id target_;
    std::string replaced_;    // the file the new one replaces; empty when written in place
    std::string unfinished_;  // the new file, until it takes that place
    char* buffer_ = nullptr;
    std::size_t used_ = 0;
    const char* run_ = nullptr;  // lines still in the input's block, written later as one piece
    std::size_t run_size_ = 0;
    std::size_t room_ = 0;  // what reserve() may hand out at once: nothing while a run waits
    bool failed_ = false;
};

template <class Look>
text_input::line_stop text_input::keep_lines(Look& look, std::size_t& start, std::size_t& lf) {
    char* const buffer = buffer_;
    std::size_t begin = begin_;
    std::size_t chunk = chunk_;
    std::size_t clean_from = clean_from_;
    std::uint64_t ends = line_ends_;
    std::size_t next = next_chunk_;
    line_stop stop;
    for (;;) {
        if (ends == 0) {
            if (next == chunks_scanned_) {
                stop = line_stop::scanned_all;
                break;
            }
            const chunk_record& entered = chunks_[next];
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
    begin_ = begin;
    chunk_ = chunk;
    clean_from_ = clean_from;
    line_ends_ = ends;
    next_chunk_ = next;
    return stop;
}

template <class Look, class Replace>
bool text_input::copy_lines(text_output& out, Look&& look, Replace&& replace) {
    std::size_t start = 0;
    std::size_t lf = 0;
    do {
        std::size_t run = begin_;  // the lines from here on go out as they stand
        auto write_run = [&](std::size_t upto) {
            out.write_bytes(std::string_view(buffer_ + run, upto - run));
        };
        // A line that does not stand in the block as it goes out.
        auto keep_or_replace = [&](text_line& line) {
            if (!look(line)) return replace(line);
            out.write_line(line);
            return true;
        };
        bool go_on = true;
        while (go_on) {
            line_stop stop = keep_lines(look, start, lf);
            if (stop == line_stop::scanned_all) {
                if (scan_more()) continue;
                break;
            }
            write_run(start);
            run = lf + 1;
            if (stop == line_stop::not_kept) {
                text_line line = clean_line(start, lf);
                go_on = replace(line);
            } else {
                text_line line = cut_line(start, lf);
                go_on = keep_or_replace(line);
            }
        }
        if (go_on) {
            write_run(begin_);
            text_line line;
            if (last_line(line)) go_on = keep_or_replace(line);
        }
        out.release_lines();  // nothing may point into the block once it is refilled
        if (!go_on) return true;
    } while (refill());
    return !failed_;
}

template <class Visit>
bool text_input::visit_lines(text_output& out, Visit visit) {
    auto visit_and_go_on = [&visit](text_line& line) TEXTIO_INLINE {
        visit(line);
        return true;
    };
    std::size_t start = 0;
    std::size_t lf = 0;
    do {
        for (;;) {
            // Every clean line is visited inside keep_lines(); it stops only at the others.
            if (keep_lines(visit_and_go_on, start, lf) == line_stop::scanned_all) {
                if (scan_more()) continue;
                break;
            }
            text_line line = cut_line(start, lf);
            visit(line);
        }
        text_line line;
        if (last_line(line)) visit(line);
        out.release_lines();
    } while (refill());
    return !failed_;
}

}  // namespace textio
