#include "tunecheck/song_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "textio/inlining.h"

namespace tunecheck {

namespace {

constexpr std::uint64_t mix = 0x9E3779B97F4A7C15u;

// Every bit of `h` stirred into every bit of the hash, the low ones that pick a slot too.
inline std::uint32_t finish(std::uint64_t h) {
    h = (h ^ (h >> 32)) * mix;
    h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9u;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Eight bytes at a time, each word mixed in by a multiplication; the bytes are taken in the
// machine's own order, which only changes which slots the keys land in.
TEXTIO_INLINE inline std::uint32_t hash_of_bytes(std::string_view key) {
    std::uint64_t h = key.size() * mix;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = (h ^ word) * mix;
        h ^= h >> 29;
    }
    // The last bytes: the eight that end the key (some of them taken before), or, in a shorter
    // key, two pieces that meet or overlap.
    const std::size_t size = key.size();
    const char* data = key.data();
    std::uint64_t tail = 0;
    if (i < size && size >= 8) {
        std::memcpy(&tail, data + size - 8, 8);
    } else if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + size - 4, 4);
        tail = low | std::uint64_t{high} << 32;
    } else if (size > 0) {
        tail = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[size / 2]) << 8 |
               static_cast<unsigned char>(data[size - 1]) << 16;
    }
    return finish(h ^ tail);
}

std::uint32_t hash_of_value(std::uint32_t value) { return finish(value); }

// Everything kept is named by a 31-bit place: past it, as memory that ran out, never a wrong name.
constexpr std::size_t kept_limit = std::size_t{1} << 31;

}  // namespace

song_table::slots song_table::zeroed(std::size_t size) {
    slots made;
    made.words.reset(static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t))));
    if (!made.words) throw std::bad_alloc();
    made.size = size;
    made.grow_at = size / 4 * 3;
    return made;
}

song_table::song_table() : symbols_(zeroed(1024)), numbers_(zeroed(1024)) {}
song_table::~song_table() = default;

std::uint32_t song_table::value_of(std::string_view number) {
    std::uint32_t value = 0;
    for (char digit : number) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    return value;
}

std::uint32_t song_table::keep(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    std::size_t at = bytes_end_;
    if (size > byte_blocks_.size() * bytes_per_block - at) {
        at = byte_blocks_.size() * bytes_per_block;
        const std::size_t blocks = std::max<std::size_t>(1, (size + bytes_per_block - 1) / bytes_per_block);
        if (size > kept_limit || at + blocks * bytes_per_block > kept_limit) throw std::bad_alloc();
        byte_blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(size, bytes_per_block)));
        // The blocks that a long piece stands for hold nothing of their own.
        for (std::size_t i = 1; i < blocks; ++i) byte_blocks_.emplace_back();
    }
    char* to = byte_blocks_[at / bytes_per_block].get() + at % bytes_per_block;
    if (!first.empty()) std::memcpy(to, first.data(), first.size());
    if (!second.empty()) std::memcpy(to + first.size(), second.data(), second.size());
    // Nothing more goes into a long piece's own block.
    bytes_end_ = static_cast<std::uint32_t>(size > bytes_per_block ? byte_blocks_.size() * bytes_per_block
                                                                    : at + size);
    return static_cast<std::uint32_t>(at);
}

// A number of ten digits or more is kept as its digits, after their count.
std::uint32_t song_table::keep_digits(std::string_view number) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(number.size(), kept_limit));
    char count[sizeof size];
    std::memcpy(count, &size, sizeof size);
    return kept_digits | keep(std::string_view(count, sizeof count), number);
}

bool song_table::has_number(const record& r, std::string_view number) const {
    if (is_value(number)) return r.number == value_of(number);
    if ((r.number & kept_digits) == 0) return false;
    const char* kept = bytes_at(r.number & ~kept_digits);
    std::uint32_t size;
    std::memcpy(&size, kept, sizeof size);
    return size == number.size() && std::memcmp(kept + sizeof size, number.data(), size) == 0;
}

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

std::uint32_t song_table::hash_of_number(const record& r) const {
    if ((r.number & kept_digits) == 0) return hash_of_value(r.number);
    return hash_of_bytes(number(r));
}

const song_table::record* song_table::find_number(std::string_view number) const {
    if (is_value(number) && value_of(number) < small_numbers) {
        const std::uint32_t index = small_.words ? small_[value_of(number)] : 0;
        return index != 0 ? &at(index - 1) : nullptr;
    }
    const std::size_t mask = numbers_.size - 1;
    const std::uint32_t hash = is_value(number) ? hash_of_value(value_of(number)) : hash_of_bytes(number);
    for (std::size_t slot = hash & mask, step = 1; numbers_[slot] != 0; slot = (slot + step++) & mask)
        if (const record& r = at((numbers_[slot] & index_bits) - 1); has_number(r, number)) return &r;
    return nullptr;
}

void song_table::add_block() {
    if (records_ + records_per_block > index_bits) throw std::bad_alloc();
    record_blocks_.push_back(std::make_unique_for_overwrite<record[]>(records_per_block));
}

// The slot of a key with this hash: where its record's index stands, or the empty slot where it
// goes; `found` is its record, or null.
template <class Same>
std::size_t song_table::probe(const song_table::slots& slots, std::uint32_t hash, Same same,
                              record*& found) const {
    const std::size_t mask = slots.size - 1;
    const std::uint32_t tag = hash & tag_bits;
    std::size_t slot = hash & mask;
    // Steps of 1, 2, 3 and on, which meet every slot of a power of two, and clump less than
    // steps of one.
    for (std::size_t step = 1; slots[slot] != 0; slot = (slot + step++) & mask) {
        if ((slots[slot] & tag_bits) != tag) continue;
        record& r = at((slots[slot] & index_bits) - 1);
        if (same(r)) {
            found = &r;
            return slot;
        }
    }
    found = nullptr;
    return slot;
}

template <class Hash>
TEXTIO_NOINLINE void song_table::grow(slots& index_slots, Hash hash) {
        slots grown = zeroed(index_slots.size * 2);
        grown.used = index_slots.used;
        const std::size_t mask = grown.size - 1;
        for (std::size_t i = 0; i < index_slots.size; ++i) {
            const std::uint32_t index = index_slots[i];
            if (index == 0) continue;
            std::size_t slot = hash(at((index & index_bits) - 1)) & mask;
            for (std::size_t step = 1; grown[slot] != 0; slot = (slot + step++) & mask) {
            }
            grown[slot] = index;
        }
        index_slots = std::move(grown);
}

song_table::met song_table::meet(std::string_view symbol, song_number number_met,
                                 std::uint32_t file, std::uint32_t line, std::uint32_t column) {
    const std::string_view number = number_met.digits;
    if (symbols_.used >= symbols_.grow_at)
        grow(symbols_, [](const record& r) { return r.symbol_hash; });
    const std::uint32_t symbol_hash = hash_of_bytes(symbol);
    record* symbol_first;
    const std::size_t symbol_slot = probe(symbols_, symbol_hash, [&](const record& r) {
        return r.symbol_hash == symbol_hash && r.symbol_size == symbol.size() &&
               std::memcmp(bytes_at(r.symbol_at), symbol.data(), symbol.size()) == 0;
    }, symbol_first);

    const bool value = is_value(number);
    const std::uint32_t number_value = number_met.value;
    const bool small = value && number_value < small_numbers;
    std::uint32_t number_hash = 0;
    std::size_t number_slot = number_value;
    record* number_first = nullptr;
    if (small) {
        if (!small_.words) small_ = zeroed(small_numbers);
        if (small_[number_value] != 0) number_first = &at(small_[number_value] - 1);
    } else {
        if (numbers_.used >= numbers_.grow_at)
            grow(numbers_, [this](const record& r) { return hash_of_number(r); });
        number_hash = value ? hash_of_value(number_value) : hash_of_bytes(number);
        number_slot = probe(numbers_, number_hash, [&](const record& r) {
            return value ? r.number == number_value : has_number(r, number);
        }, number_first);
    }

    const met known{symbol_first, number_first};
    if (number_first) {
        ++number_first->count;
        if ((!symbol_first || !same_symbol(*number_first, *symbol_first)) &&
            !number_first->other_symbols()) {
            number_first->count |= other_symbol;
            ++shared_numbers_;
        }
    }
    if (symbol_first && number_first) return known;
    add(record{symbol_first ? symbol_first->symbol_at : keep(symbol),
               static_cast<std::uint32_t>(symbol.size()),
               symbol_hash,
               number_first ? number_first->number : value ? number_value : keep_digits(number),
               file,
               line,
               column,
               number_first ? 0u : 1u});
    const auto index = static_cast<std::uint32_t>(records_);
    if (!symbol_first) {
        symbols_[symbol_slot] = (symbol_hash & tag_bits) | index;
        ++symbols_.used;
    }
    if (!number_first && small) {
        small_[number_slot] = index;
    } else if (!number_first) {
        numbers_[number_slot] = (number_hash & tag_bits) | index;
        ++numbers_.used;
    }
    return known;
}

}  // namespace tunecheck
