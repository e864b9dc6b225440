#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The song entries of a song list met so far: each symbol with the number it was first defined
// as, and each number with the symbol it first went with, both where they were first met. A song
// entry that brings a new symbol or a new number leaves one record; the symbol's bytes are kept
// once, a number of up to nine digits is kept in the record itself. Nothing is ever moved, so
// that the table grows by adding blocks and never holds two copies of what it keeps. Numbers
// below 2^20 (song numbers are three digits, or a few more past 999) find their record in a
// plain array, whose pages the system gives only as they are written. Symbols and larger numbers
// find it through an index of one 32-bit word a slot (the record and a few bits of its key's
// hash, so that a probe seldom looks at a record that is not the one), at most three quarters
// full. A clean song list costs 32 bytes of record, 5 to 11 of index and 4 of array a song
// entry, beside its symbol's bytes.
//
// The indexes name at most 2^26 - 1 records and the kept bytes stay below 2 GiB; past either,
// meet() throws std::bad_alloc, as memory that ran out.
namespace tunecheck {

class song_table {
public:
    // A song entry as first met: its symbol and number, where it was written (a file of the
    // caller's, a line and a column) and, for a number's first record, how many entries have had
    // that number.
    struct record {
        std::uint32_t symbol_at, symbol_size, symbol_hash;
        std::uint32_t number;  // the value of up to nine digits, or where the digits are kept
        std::uint32_t file, line, column;
        std::uint32_t count;   // entries with this number, and whether another symbol was among
                               // them; 0 in a record that is not the number's first

        std::uint32_t entries() const { return count & ~other_symbol; }
        bool other_symbols() const { return (count & other_symbol) != 0; }
    };
    static constexpr std::uint32_t other_symbol = 0x80000000u;

    // What was known of a song entry's symbol and number when it was met: the records where each
    // was first met, or null where it is new.
    struct met {
        const record* symbol_first;
        const record* number_first;
    };

    // A song entry's number as the table takes it: its digits without leading zeros and, for up
    // to nine of them, their value.
    struct song_number {
        std::string_view digits;
        std::uint32_t value;
    };
    static song_number number_of(std::string_view digits) {
        return {digits, is_value(digits) ? value_of(digits) : 0};
    }

    song_table();
    ~song_table();
    song_table(const song_table&) = delete;
    song_table& operator=(const song_table&) = delete;

    // Meets a song entry: `number` is its digits without leading zeros.
    met meet(std::string_view symbol, song_number number, std::uint32_t file, std::uint32_t line,
             std::uint32_t column);

    std::string_view symbol(const record& r) const { return {bytes_at(r.symbol_at), r.symbol_size}; }
    std::string number(const record& r) const;
    // Whether a record has the number given by its digits.
    bool has_number(const record& r, std::string_view number) const;
    bool same_symbol(const record& a, const record& b) const { return a.symbol_at == b.symbol_at; }

    // The first record of a number, or null.
    const record* find_number(std::string_view number) const;

    // How many numbers more than one symbol has had.
    std::size_t shared_numbers() const { return shared_numbers_; }

    // Each number's first record, in the order the numbers were met.
    template <class Visit>
    void for_each_number(Visit visit) const {
        for (std::size_t i = 0; i < records_; ++i)
            if (const record& r = at(i); r.count != 0) visit(r);
    }

private:
    static constexpr std::size_t records_per_block = 1 << 16;
    static constexpr std::size_t bytes_per_block = 1 << 20;
    static constexpr std::uint32_t kept_digits = 0x80000000u;  // `number` is where they are kept
    static constexpr std::uint32_t index_bits = (1u << 26) - 1;
    static constexpr std::uint32_t tag_bits = ~index_bits;

    record& at(std::size_t i) const { return record_blocks_[i / records_per_block][i % records_per_block]; }
    const char* bytes_at(std::uint32_t at) const {
        return byte_blocks_[at / bytes_per_block].get() + at % bytes_per_block;
    }
    // Keeps `first` and `second` together; gives where.
    std::uint32_t keep(std::string_view first, std::string_view second);
    // Keeps a symbol's bytes; gives where.
    std::uint32_t keep(std::string_view bytes) {
        const std::size_t at = bytes_end_;
        if (bytes.size() > byte_blocks_.size() * bytes_per_block - at || bytes.empty())
            return keep(bytes, {});
        char* to = byte_blocks_[at / bytes_per_block].get() + at % bytes_per_block;
        const char* from = bytes.data();
        const std::size_t size = bytes.size();
        // Most symbols are from 8 to 32 bytes long: two pieces of a fixed size that meet or
        // overlap, with no call.
        if (size >= 16 && size <= 32) {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        } else if (size >= 8 && size < 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else {
            std::memcpy(to, from, size);
        }
        bytes_end_ = static_cast<std::uint32_t>(at + bytes.size());
        return static_cast<std::uint32_t>(at);
    }
    std::uint32_t keep_digits(std::string_view number);
    static bool is_value(std::string_view number) { return number.size() <= 9; }
    static std::uint32_t value_of(std::string_view number);
    std::uint32_t hash_of_number(const record& r) const;

    // An index's slots, zero to start with, as the system gives fresh memory.
    struct free_memory {
        void operator()(void* p) const { std::free(p); }
    };
    struct slots {
        std::unique_ptr<std::uint32_t[], free_memory> words;
        std::size_t size = 0;
        std::size_t used = 0;
        std::size_t grow_at = 0;  // three quarters of the slots
        std::uint32_t& operator[](std::size_t i) const { return words[i]; }
    };
    static slots zeroed(std::size_t size);
    static constexpr std::uint32_t small_numbers = 1u << 20;
    void add(const record& r) {
        if (records_ % records_per_block == 0) add_block();
        at(records_++) = r;
    }
    void add_block();
    // Twice the slots, each key where its hash puts it.
    template <class Hash>
    void grow(slots& index_slots, Hash hash);
    template <class Same>
    std::size_t probe(const slots& index, std::uint32_t hash, Same same, record*& found) const;

    std::vector<std::unique_ptr<record[]>> record_blocks_;
    std::size_t records_ = 0;
    // The kept bytes: block b holds the bytes from b * bytes_per_block on; bytes that do not fit
    // a block have one of their own, as large as they are, standing for as many blocks.
    std::vector<std::unique_ptr<char[]>> byte_blocks_;
    std::uint32_t bytes_end_ = 0;
    // Each slot: the top bits of the key's hash, and 1 + the record of its first entry; 0: none.
    slots symbols_;
    slots numbers_;
    slots small_;  // for each number below small_numbers, 1 + the record of its first entry
    std::size_t shared_numbers_ = 0;
};

}  // namespace tunecheck
