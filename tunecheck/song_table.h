#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/inlining.h"

// The song entries of a song list met so far: each symbol with the number it was first defined
// as, and each number with the symbol it first went with, both where they were first met. A song
// entry that brings a new symbol or a new number leaves one record; the symbol's bytes are kept
// once, a number of up to nine digits is kept in the record itself. Nothing is ever moved, so
// that the table grows by adding blocks and never holds two copies of what it keeps. Numbers
// below 2^20 (song numbers are three digits, or a few more past 999) find their record in a
// plain array, whose pages the system gives only as they are written. Symbols and larger numbers
// find it through an index of one 32-bit word a slot (the record and a few bits of its key's
// hash, so that a probe seldom looks at a record that is not the one), at most three quarters
// full. An index that doubles lets its old slots go first and is made anew from the records,
// which keep each key's hash, so that no two indexes are ever held at once. A clean song list
// costs 32 bytes of record, 5 to 11 of index and 4 of array a song entry, beside its symbol's
// bytes.
//
// The indexes name at most 2^26 - 1 records and the kept bytes stay below 2 GiB; past either,
// meet() throws std::bad_alloc, as memory that ran out.
namespace tunecheck {

// A key's bytes mixed into 64 bits, eight bytes at a time, each word mixed in by a
// multiplication, whose top bits depend on every bit of the word and of the products before; the
// bytes are taken in the machine's own order, which only changes where the keys land. Every step,
// for a given word, maps the 64 bits one to one, so keys of one size meet in the end only by
// chance.
struct key_mix {
    static constexpr std::uint64_t mix = 0x9E3779B97F4A7C15u;

    static std::uint64_t word_at(const char* bytes) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    // The last word is folded first, so that its top bytes (where the keys' own digits often
    // stand) reach the low bits that the last product spreads upwards.
    static std::uint64_t last(std::uint64_t h) { return (h ^ (h >> 32)) * mix; }
    TEXTIO_INLINE static std::uint64_t of_bytes(std::string_view key) {
        const std::size_t size = key.size();
        const char* data = key.data();
        std::uint64_t h = size * mix;
        if (size >= 16 && size <= 24) {
            // Most symbols: the first two words and the last, which meet or overlap.
            h = (h ^ word_at(data)) * mix;
            h = (h ^ word_at(data + 8)) * mix;
            return last(h ^ word_at(data + size - 8));
        }
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) h = (h ^ word_at(data + i)) * mix;
        // The last bytes: the eight that end the key (some of them taken before), or, in a
        // shorter key, two pieces that meet or overlap.
        std::uint64_t tail = 0;
        if (i < size && size >= 8) {
            tail = word_at(data + size - 8);
        } else if (size >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, data, 4);
            std::memcpy(&high, data + size - 4, 4);
            tail = low | std::uint64_t{high} << 32;
        } else if (size > 0) {
            tail = static_cast<unsigned char>(data[0]) |
                   static_cast<unsigned char>(data[size / 2]) << 8 |
                   static_cast<unsigned char>(data[size - 1]) << 16;
        }
        return last(h ^ tail);
    }
    static std::uint64_t of_value(std::uint32_t value) { return (value ^ mix) * mix; }
};

class song_table {
public:
    // A song entry as first met: its symbol and number, where it was written (a file of the
    // caller's, a line and a column) and, for a number's first record, how many entries have had
    // that number.
    struct record {
        std::uint32_t symbol_at;
        std::uint32_t symbol_size;  // and, in its top bit, whether the record is its symbol's first
        std::uint32_t symbol_hash;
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

    // Where the next symbol kept goes, when `size` bytes from there are free; null when not. A
    // symbol written there is kept without a copy.
    char* room(std::size_t size) const { return size <= free_byte_count_ ? free_bytes_ : nullptr; }

    // What meet() does for nearly every entry of a clean song list, with nothing else on its way:
    // a song entry whose symbol is new and whose number, the value `number` below 2^20, is new
    // too. True when both were, the entry met; false, having changed nothing, for meet().
    TEXTIO_INLINE bool meet_new(std::string_view symbol, std::uint32_t number, std::uint32_t file,
                                std::uint32_t line, std::uint32_t column) {
        // Empty symbols, and those that need a new block of bytes, go the long way.
        if (number >= small_numbers || small_[number] != 0 ||
            (symbol.data() != free_bytes_ && symbol.size() - 1 >= free_byte_count_))
            return false;
        if (symbols_.used >= symbols_.grow_at) grow_symbols();
        const std::uint32_t hash = hash_of_bytes(symbol);
        record* first;
        std::uint32_t* const slot = probe(symbols_, hash, [&](const record& r) { return has_symbol(r, symbol); }, first);
        if (first) return false;
        if (free_records_ == 0) add_block();
        record& r = *free_record_;
        r.symbol_at = keep_here(symbol);
        r.symbol_size = static_cast<std::uint32_t>(symbol.size()) | first_of_symbol;
        r.symbol_hash = hash;
        r.number = number;
        r.file = file;
        r.line = line;
        r.column = column;
        r.count = 1;
        ++free_record_;
        --free_records_;
        const auto index = static_cast<std::uint32_t>(++records_);
        *slot = slot_word(symbols_, hash, index);
        ++symbols_.used;
        small_[number] = index;
        return true;
    }

    std::string_view symbol(const record& r) const {
        return size_of(r) != 0 ? std::string_view(bytes_at(r.symbol_at), size_of(r)) : std::string_view();
    }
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

    TEXTIO_INLINE record& at(std::size_t i) const { return record_blocks_[i / records_per_block][i % records_per_block]; }
    const char* bytes_at(std::uint32_t at) const {
        return byte_blocks_[at / bytes_per_block].get() + at % bytes_per_block;
    }
    // Keeps `first` and `second` together; gives where.
    std::uint32_t keep(std::string_view first, std::string_view second);
    // Copies a symbol's bytes. Most symbols are from 8 to 32 bytes long: two pieces of a fixed
    // size that meet or overlap, with no call.
    TEXTIO_INLINE static void copy_symbol(char* to, std::string_view bytes) {
        const char* from = bytes.data();
        const std::size_t size = bytes.size();
        if (size >= 16 && size <= 32) {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        } else if (size >= 8 && size < 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else {
            std::memcpy(to, from, size);
        }
    }
    // Keeps bytes that fit the block being filled, and are not empty; gives where.
    TEXTIO_INLINE std::uint32_t keep_here(std::string_view bytes) {
        if (bytes.data() != free_bytes_) copy_symbol(free_bytes_, bytes);
        const std::uint32_t at = bytes_end_;
        bytes_end_ += static_cast<std::uint32_t>(bytes.size());
        free_bytes_ += bytes.size();
        free_byte_count_ -= bytes.size();
        return at;
    }
    // Keeps a symbol's bytes; gives where.
    std::uint32_t keep(std::string_view bytes) {
        if (bytes.size() - 1 >= free_byte_count_) return keep(bytes, {});
        return keep_here(bytes);
    }
    static constexpr std::uint32_t first_of_symbol = 0x80000000u;
    static std::uint32_t size_of(const record& r) { return r.symbol_size & ~first_of_symbol; }
    bool has_symbol(const record& r, std::string_view symbol) const {
        return size_of(r) == symbol.size() &&
               (symbol.empty() || std::memcmp(bytes_at(r.symbol_at), symbol.data(), symbol.size()) == 0);
    }
    std::uint32_t keep_digits(std::string_view number);
    static bool is_value(std::string_view number) { return number.size() <= 9; }
    static std::uint32_t value_of(std::string_view number);

    // The top half of a key's mix, whose bits each depend on every bit of the key: those are the
    // bits that pick a slot and make a slot's tag.
    static std::uint32_t top_of(std::uint64_t mixed) { return static_cast<std::uint32_t>(mixed >> 32); }
    TEXTIO_INLINE static std::uint32_t hash_of_bytes(std::string_view key) { return top_of(key_mix::of_bytes(key)); }
    static std::uint32_t hash_of_value(std::uint32_t value) { return top_of(key_mix::of_value(value)); }

    // An index's slots, zero to start with, as the system gives fresh memory: each holds the
    // top bits of the key's hash and 1 + the key's first record; 0: none.
    struct free_memory {
        void operator()(void* p) const { std::free(p); }
    };
    struct slots {
        std::unique_ptr<std::uint32_t[], free_memory> words;
        std::size_t size = 0;
        int bits = 0;  // size is 2^bits
        std::size_t used = 0;
        std::size_t grow_at = 0;  // three quarters of the slots
    };
    static slots zeroed(int bits);
    // A hash as an index takes it: its top bits, turned to the bottom, pick the slot, and the
    // bits under them, now on top, make the slot's tag.
    static std::uint32_t placed(const slots& index, std::uint32_t hash) { return std::rotl(hash, index.bits); }
    static std::uint32_t slot_word(const slots& index, std::uint32_t hash, std::size_t record) {
        return (placed(index, hash) & tag_bits) | static_cast<std::uint32_t>(record);
    }
    record& record_of(std::uint32_t word) const { return at((word & index_bits) - 1); }
    static constexpr std::uint32_t small_numbers = 1u << 20;
    TEXTIO_INLINE void add(const record& r) {
        if (free_records_ == 0) add_block();
        *free_record_++ = r;
        --free_records_;
        ++records_;
    }
    void add_block();
    // Twice the slots, made anew from the records that `holds` says the index holds, each where
    // its key's hash puts it.
    template <class Holds, class Hash>
    void grow(slots& index, Holds holds, Hash hash);
    void grow_symbols();
    void grow_numbers();
    std::uint32_t hash_of_number(const record& r) const;
    // The slot of a key with this hash: where its record stands, or the empty slot where it
    // goes; `found` is its record, or null.
    template <class Same>
    TEXTIO_INLINE std::uint32_t* probe(const slots& index, std::uint32_t hash, Same same,
                                       record*& found) const {
        const std::size_t mask = index.size - 1;
        std::uint32_t* const words = index.words.get();
        const std::uint32_t place = placed(index, hash);
        const std::uint32_t tag = place & tag_bits;
        std::size_t at = place & mask;
        // Steps of 1, 2, 3 and on, which meet every slot of a power of two, and clump less than
        // steps of one.
        for (std::size_t step = 1;; at = (at + step++) & mask) {
            const std::uint32_t word = words[at];
            if (word == 0) break;
            if ((word & tag_bits) != tag) continue;
            if (record& r = record_of(word); same(r)) {
                found = &r;
                return words + at;
            }
        }
        found = nullptr;
        return words + at;
    }

    std::vector<std::unique_ptr<record[]>> record_blocks_;
    std::size_t records_ = 0;
    // The kept bytes: block b holds the bytes from b * bytes_per_block on; bytes that do not fit
    // a block have one of their own, as large as they are, standing for as many blocks.
    std::vector<std::unique_ptr<char[]>> byte_blocks_;
    std::uint32_t bytes_end_ = 0;
    char* free_bytes_ = nullptr;  // where bytes_end_ stands, in the block being filled
    std::size_t free_byte_count_ = 0;  // and how many bytes that block has left
    record* free_record_ = nullptr;  // the next record, in the last block of records
    std::size_t free_records_ = 0;  // and how many that block has left
    slots symbols_;
    slots numbers_;
    // For each number below small_numbers, 1 + the record of its first entry; 0: none.
    std::unique_ptr<std::uint32_t[], free_memory> small_;
    std::size_t shared_numbers_ = 0;
};

// What a quick look at a song list keeps of its song entries, only to know whether any symbol or
// number comes again: a 64-bit mix of each symbol, and of each number of up to eight digits its
// bit, or else a mix of its digits. Two keys share a mix only by chance, which the quick
// look takes for a key met again: it then leaves the list to the song table.
class song_fingerprints {
public:
    song_fingerprints();
    ~song_fingerprints();
    song_fingerprints(const song_fingerprints&) = delete;
    song_fingerprints& operator=(const song_fingerprints&) = delete;

    // A song entry with a number of at most eight digits, below small_numbers: false when its
    // symbol or number was met before.
    TEXTIO_INLINE bool meet(std::string_view symbol, std::uint32_t small_value) {
        std::uint64_t& word = small_[small_value / 64];
        const std::uint64_t bit = std::uint64_t{1} << (small_value % 64);
        const bool number_new = (word & bit) == 0;
        word |= bit;
        return add(key_mix::of_bytes(symbol)) && number_new;
    }
    // Any song entry: `number` is its digits without leading zeros.
    bool meet(std::string_view symbol, std::string_view number);

    // Every number of up to eight digits has its bit, which costs memory only where one is set.
    static constexpr std::uint32_t small_numbers = 100'000'000;

private:
    // Adds a mix to the set: false when it was there.
    TEXTIO_INLINE bool add(std::uint64_t mixed) {
        // 0 marks an empty slot: the lowest bit is set in every mix kept.
        mixed |= 1;
        if (used_ >= grow_at_) grow();
        const std::size_t mask = size_ - 1;
        // The top bits pick the slot; steps of 1, 2, 3 and on meet every slot.
        std::size_t at = static_cast<std::size_t>(mixed >> shift_);
        for (std::size_t step = 1;; at = (at + step++) & mask) {
            const std::uint64_t word = slots_[at];
            if (word == 0) break;
            if (word == mixed) return false;
        }
        slots_[at] = mixed;
        ++used_;
        return true;
    }
    void grow();

    std::uint64_t* slots_ = nullptr;
    std::size_t size_ = 0;
    int shift_ = 0;  // 64 less the bits of a slot's number
    std::size_t used_ = 0;
    std::size_t grow_at_ = 0;  // five eighths of the slots
    std::uint64_t* small_ = nullptr;  // a bit for each value below small_numbers
};

}  // namespace tunecheck
