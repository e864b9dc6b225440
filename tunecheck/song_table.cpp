/*
 * Implements the out-of-line parts of the song table and of the fingerprint set. meet() probes the
 * symbol index, then either the small-number array or the number index, counts the entry against
 * its number's first record, and adds one record only when the symbol or the number is new, filing
 * it under whichever lacked it. Symbol bytes and numbers of ten digits or more are appended to
 * blocks of 1 MiB through keep(). An index that fills is freed and rebuilt from the records, using
 * the hash each one keeps, while song_fingerprints grows its set of 64-bit mixes fourfold or
 * twofold.
 */
#include "tunecheck/song_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "textio/inlining.h"

namespace tunecheck {

namespace {

// Everything kept is named by a 31-bit place: past it, as memory that ran out, never a wrong name.
constexpr std::size_t kept_limit = std::size_t{1} << 31;

}  // namespace

// calloc gives zeroed words, and 0 means an empty slot; for example, bits 10 gives 1024 slots,
// grown at 768.
song_table::slots song_table::zeroed(int bits) {
    const std::size_t size = std::size_t{1} << bits;
    slots made;
    made.words.reset(static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t))));
    if (!made.words) throw std::bad_alloc();
    made.size = size;
    made.bits = bits;
    made.grow_at = size / 4 * 3;
    return made;
}

// The small_ array takes 2^20 words, so 4 MiB, from calloc.
song_table::song_table()
    : symbols_(zeroed(10)),
      numbers_(zeroed(10)),
      small_(static_cast<std::uint32_t*>(std::calloc(small_numbers, sizeof(std::uint32_t)))) {
    if (!small_) throw std::bad_alloc();
}
song_table::~song_table() = default;

// Takes digits only and at most nine of them, so the value stays below 2^32.
std::uint32_t song_table::value_of(std::string_view number) {
    std::uint32_t value = 0;
    for (char digit : number) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    return value;
}

// A piece that does not fit the room left starts at the next block boundary, and a piece longer
// than a block gets a block of its own size, followed by empty entries, so that offset /
// bytes_per_block still names the block. For example, 2.5 MiB after one full block starts at 1
// MiB, takes three block entries and sets bytes_end_ to 4 MiB.
std::uint32_t song_table::keep(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    std::size_t at = bytes_end_;
    if (size > byte_blocks_.size() * bytes_per_block - at) {
        at = byte_blocks_.size() * bytes_per_block;
        const std::size_t blocks = std::max<std::size_t>(1, (size + bytes_per_block - 1) / bytes_per_block);
        if (size >= kept_limit || at + blocks * bytes_per_block > kept_limit) throw std::bad_alloc();
        byte_blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(size, bytes_per_block)));
        // The blocks that a long piece stands for hold nothing of their own.
        for (std::size_t i = 1; i < blocks; ++i) byte_blocks_.emplace_back();
    }
    // An empty piece copies nothing; symbol() checks the size before it reads any bytes.
    if (size == 0) return static_cast<std::uint32_t>(at);
    char* to = byte_blocks_[at / bytes_per_block].get() + at % bytes_per_block;
    if (!first.empty()) std::memcpy(to, first.data(), first.size());
    if (!second.empty()) std::memcpy(to + first.size(), second.data(), second.size());
    // Nothing more goes into a long piece's own block.
    bytes_end_ = static_cast<std::uint32_t>(size > bytes_per_block ? byte_blocks_.size() * bytes_per_block
                                                                    : at + size);
    // When the last block is full, free_bytes_ is null and room() gives null.
    free_byte_count_ = byte_blocks_.size() * bytes_per_block - bytes_end_;
    free_bytes_ = free_byte_count_ != 0 ? byte_blocks_.back().get() + bytes_end_ % bytes_per_block : nullptr;
    return static_cast<std::uint32_t>(at);
}

// A number of ten digits or more is kept as its digits, after their count.
std::uint32_t song_table::keep_digits(std::string_view number) {
    // The count is stored as four raw bytes in the machine's order; has_number() and number() read
    // it back the same way.
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(number.size(), kept_limit));
    char count[sizeof size];
    std::memcpy(count, &size, sizeof size);
    // keep() throws before any offset reaches 2^31, so the top bit is free to mark kept digits.
    return kept_digits | keep(std::string_view(count, sizeof count), number);
}

bool song_table::has_number(const record& r, std::string_view number) const {
    // Nine digits give at most 999,999,999, below 2^31, so a value never equals a word that has
    // kept_digits set.
    if (is_value(number)) return r.number == value_of(number);
    if ((r.number & kept_digits) == 0) return false;
    const char* kept = bytes_at(r.number & ~kept_digits);
    std::uint32_t size;
    std::memcpy(&size, kept, sizeof size);
    return size == number.size() && std::memcmp(kept + sizeof size, number.data(), size) == 0;
}

// A plain value has at most nine digits, so ten characters suffice.
std::string song_table::number(const record& r) const {
    if ((r.number & kept_digits) == 0) {
        char digits[10];
        const auto done = std::to_chars(digits, digits + sizeof digits, r.number);
        return std::string(digits, done.ptr);
    }
    const char* kept = bytes_at(r.number & ~kept_digits);
    std::uint32_t size;
    std::memcpy(&size, kept, sizeof size);
    return std::string(kept + sizeof size, size);
}

// Uses the same hash as meet(), so the probe ends on the same slot chain.
const song_table::record* song_table::find_number(std::string_view number) const {
    if (is_value(number) && value_of(number) < small_numbers) {
        const std::uint32_t index = small_[value_of(number)];
        return index != 0 ? &at(index - 1) : nullptr;
    }
    record* found;
    const std::uint32_t hash = is_value(number) ? hash_of_value(value_of(number)) : hash_of_bytes(number);
    probe(numbers_, hash, [&](const record& r) { return has_number(r, number); }, found);
    return found;
}

void song_table::add_block() {
    // Keeps 1 + any record index within index_bits, so it fits a slot word beside the tag.
    if (records_ + records_per_block > index_bits) throw std::bad_alloc();
    record_blocks_.push_back(std::make_unique_for_overwrite<record[]>(records_per_block));
    free_record_ = record_blocks_.back().get();
    free_records_ = records_per_block;
}

std::uint32_t song_table::hash_of_number(const record& r) const {
    if ((r.number & kept_digits) == 0) return hash_of_value(r.number);
    return hash_of_bytes(number(r));
}

template <class Holds, class Hash>
void song_table::grow(slots& index, Holds holds, Hash hash) {
    const int bits = index.bits + 1;
    const std::size_t used = index.used;
    index = slots{};
    slots grown = zeroed(bits);
    grown.used = used;
    const std::size_t mask = grown.size - 1;
    std::size_t left = records_;
    for (std::size_t block = 0; left > 0; ++block) {
        const record* const first = record_blocks_[block].get();
        const std::size_t count = std::min(left, records_per_block);
        for (std::size_t i = 0; i < count; ++i) {
            const record& r = first[i];
            if (!holds(r)) continue;
            const std::uint32_t h = hash(r);
            std::size_t slot = placed(grown, h) & mask;
            for (std::size_t step = 1; grown.words[slot] != 0; slot = (slot + step++) & mask) {
            }
            grown.words[slot] = slot_word(grown, h, block * records_per_block + i + 1);
        }
        left -= count;
    }
    index = std::move(grown);
}

// Only a symbol's first record is in the symbol index.
TEXTIO_NOINLINE void song_table::grow_symbols() {
    grow(symbols_, [](const record& r) { return (r.symbol_size & first_of_symbol) != 0; },
         [](const record& r) { return r.symbol_hash; });
}

// The index holds the numbers that the array does not: those of ten digits or more, and values
// from small_numbers on.
TEXTIO_NOINLINE void song_table::grow_numbers() {
    // count != 0 picks each number's first record; small values live in small_ instead.
    grow(numbers_,
         [](const record& r) {
             return r.count != 0 && ((r.number & kept_digits) != 0 || r.number >= small_numbers);
         },
         [this](const record& r) { return hash_of_number(r); });
}

song_table::met song_table::meet(std::string_view symbol, song_number number_met,
                                 std::uint32_t file, std::uint32_t line, std::uint32_t column) {
    const std::string_view number = number_met.digits;
    // Grows before probing, because probe returns a slot pointer that growing would leave
    // dangling.
    if (symbols_.used >= symbols_.grow_at) grow_symbols();
    const std::uint32_t symbol_hash = hash_of_bytes(symbol);
    record* symbol_first;
    std::uint32_t* const symbol_slot = probe(
        symbols_, symbol_hash, [&](const record& r) { return has_symbol(r, symbol); }, symbol_first);

    const bool value = is_value(number);
    const std::uint32_t number_value = number_met.value;
    const bool small = value && number_value < small_numbers;
    std::uint32_t number_hash = 0;
    std::uint32_t* number_slot = nullptr;
    record* number_first = nullptr;
    if (small) {
        if (small_[number_value] != 0) number_first = &at(small_[number_value] - 1);
    } else {
        if (numbers_.used >= numbers_.grow_at) grow_numbers();
        number_hash = value ? hash_of_value(number_value) : hash_of_bytes(number);
        number_slot = probe(numbers_, number_hash, [&](const record& r) {
            return value ? r.number == number_value : has_number(r, number);
        }, number_first);
    }

    const met known{symbol_first, number_first};
    // Every entry of a known number bumps its count; the other_symbol flag and shared_numbers_
    // change once per number. For example, number 12 with symbols A, A, B gives counts 1, 2 and 3,
    // and B sets the flag.
    if (number_first) {
        ++number_first->count;
        if ((!symbol_first || !same_symbol(*number_first, *symbol_first)) &&
            !number_first->other_symbols()) {
            number_first->count |= other_symbol;
            ++shared_numbers_;
        }
    }
    // With both already known, no record is added.
    if (symbol_first && number_first) return known;
    // A new record reuses the symbol's kept bytes or the number's value or offset, so nothing is
    // kept twice. Its count is 1 only when the number is new.
    add(record{symbol_first ? symbol_first->symbol_at : keep(symbol),
               static_cast<std::uint32_t>(symbol.size()) | (symbol_first ? 0 : first_of_symbol),
               symbol_hash,
               number_first ? number_first->number : value ? number_value : keep_digits(number),
               file,
               line,
               column,
               number_first ? 0u : 1u});
    // After add(), records_ is 1 + the new record's position, which is the form that slots and
    // small_ hold.
    const auto index = static_cast<std::uint32_t>(records_);
    if (!symbol_first) {
        *symbol_slot = slot_word(symbols_, symbol_hash, index);
        ++symbols_.used;
    }
    if (!number_first && small) {
        small_[number_value] = index;
    } else if (!number_first) {
        *number_slot = slot_word(numbers_, number_hash, index);
        ++numbers_.used;
    }
    return known;
}

namespace {

std::uint64_t* zeroed_words(std::size_t count) {
    auto* words = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
    if (!words) throw std::bad_alloc();
    return words;
}

}  // namespace

// With 1024 slots and shift 54, the top ten bits pick a slot, and growth comes at 640 used. small_
// takes (10^8 + 63) / 64 = 1,562,500 words.
song_fingerprints::song_fingerprints()
    : slots_(zeroed_words(1024)), size_(1024), shift_(64 - 10), grow_at_(640),
      small_(zeroed_words((small_numbers + 63) / 64)) {}

song_fingerprints::~song_fingerprints() {
    std::free(slots_);
    std::free(small_);
}

bool song_fingerprints::meet(std::string_view symbol, std::string_view number) {
    // Eight digits give at most 99,999,999, below small_numbers.
    if (number.size() <= 8) {
        std::uint32_t value = 0;
        for (char digit : number) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        return meet(symbol, value);
    }
    // A number's mix is turned from a symbol's by a constant, so that the one is not taken for
    // the other (but by chance).
    const bool number_new = add(key_mix::of_bytes(number) ^ 0x5bd1e9955bd1e995u);
    // The symbol's add() runs before && looks at number_new, so the symbol is kept even when the
    // number was met.
    return add(key_mix::of_bytes(symbol)) && number_new;
}

// More slots, each mix put where its top bits say, as the old slots are let go: four times as
// many up to 8 MiB of them (so that the mixes are moved a third as often as when doubling, at a
// few more bytes a symbol while those are few), twice as many from there on. At most five
// eighths of them are used, so that a probe seldom goes far: at most 52 bytes a symbol up to
// 8 MiB, and 26 past it.
TEXTIO_NOINLINE void song_fingerprints::grow() {
    std::uint64_t* const old = slots_;
    const std::size_t old_size = size_;
    // Quadruples while the new size stays within 2^20 slots, and doubles past that; for example,
    // 1024 slots become 4096, shift_ goes to 52 and grow_at_ to 2560.
    const int times = old_size * 4 <= (std::size_t{1} << 20) ? 2 : 1;  // as a power of two
    slots_ = zeroed_words(old_size << times);
    size_ = old_size << times;
    shift_ -= times;
    grow_at_ = size_ / 8 * 5;
    const std::size_t mask = size_ - 1;
    for (std::size_t i = 0; i < old_size; ++i) {
        const std::uint64_t mixed = old[i];
        if (mixed == 0) continue;
        // Uses the new shift_; all kept mixes differ, so the loop stops at the first empty slot.
        std::size_t at = static_cast<std::size_t>(mixed >> shift_);
        for (std::size_t step = 1; slots_[at] != 0; at = (at + step++) & mask) {
        }
        slots_[at] = mixed;
    }
    std::free(old);
}

}  // namespace tunecheck
