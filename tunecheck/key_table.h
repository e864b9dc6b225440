#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The symbols or numbers of a song list met so far, each with what was first seen with it: one
// flat table, so that checking a song entry allocates nothing (but when the table grows) and a
// key costs its bytes and 40 bytes of entry, plus 8 of index at most.
namespace tunecheck {

class key_table {
public:
    struct entry {
        std::uint32_t hash;
        std::uint32_t key_at, key_size;      // in the arena
        std::uint32_t other_at, other_size;  // what came with it first (a number, a symbol)
        std::uint32_t file, line, column;    // where it came first: a file of the caller's
        std::uint32_t count;                 // times met
        std::uint32_t clashes;               // of them, with another `other`
    };

    // The entry of `key`, and whether it was added now, with `other` and that place.
    std::pair<entry*, bool> find_or_add(std::string_view key, std::string_view other,
                                        std::uint32_t file, std::uint32_t line,
                                        std::uint32_t column);

    std::string_view key(const entry& e) const { return {arena_.data() + e.key_at, e.key_size}; }
    std::string_view other(const entry& e) const {
        return {arena_.data() + e.other_at, e.other_size};
    }
    const entry* find(std::string_view key) const;
    const std::vector<entry>& entries() const { return entries_; }

private:
    static std::uint32_t hash_of(std::string_view key);
    std::uint32_t store(std::string_view bytes);
    void grow();

    std::string arena_;
    std::vector<entry> entries_;
    std::vector<std::uint32_t> slots_;  // 1 + an entry's index; 0 where none
};

}  // namespace tunecheck
