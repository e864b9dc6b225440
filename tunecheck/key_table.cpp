#include "tunecheck/key_table.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace tunecheck {

// Eight bytes at a time, each word mixed in by a multiplication; the bytes are taken in the
// machine's own order, which only changes which slots the keys land in.
std::uint32_t key_table::hash_of(std::string_view key) {
    constexpr std::uint64_t mix = 0x9E3779B97F4A7C15u;
    std::uint64_t h = key.size() * mix;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = (h ^ word) * mix;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, key.data() + i, key.size() - i);
    h = (h ^ tail) * mix;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

std::uint32_t key_table::store(std::string_view bytes) {
    // Past what the entries can name: as memory that ran out, never a wrong name.
    if (arena_.size() + bytes.size() > UINT32_MAX) throw std::bad_alloc();
    const auto at = static_cast<std::uint32_t>(arena_.size());
    arena_.append(bytes);
    return at;
}

void key_table::grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entries_[i].hash & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = i + 1;
    }
    slots_ = std::move(slots);
}

const key_table::entry* key_table::find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t hash = hash_of(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const entry& e = entries_[slots_[at] - 1];
        if (e.hash == hash && this->key(e) == key) return &e;
    }
    return nullptr;
}

std::pair<key_table::entry*, bool> key_table::find_or_add(std::string_view key,
                                                          std::string_view other,
                                                          std::uint32_t file, std::uint32_t line,
                                                          std::uint32_t column) {
    // At most half the slots in use, so that a probe stays short.
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint32_t hash = hash_of(key);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        entry& e = entries_[slots_[at] - 1];
        if (e.hash == hash && this->key(e) == key) return {&e, false};
    }
    entry added{hash, 0, static_cast<std::uint32_t>(key.size()), 0,
                static_cast<std::uint32_t>(other.size()), file, line, column, 1, 0};
    added.key_at = store(key);
    added.other_at = store(other);
    entries_.push_back(added);
    slots_[at] = static_cast<std::uint32_t>(entries_.size());
    return {&entries_.back(), true};
}

}  // namespace tunecheck
