// A hash table of byte-string keys, each with a 32-bit value, for the checks
// over every entry of an archive: the keys' bytes live in one buffer and the
// slots in one array, so a million keys cost a few allocations, not a
// million. The hash is the per-process seeded one of path_keys.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

class KeyTable {
public:
    // Room for `keys` keys, and for `bytes` of their text.
    void reserve(size_t keys, size_t bytes = 0);
    // Adds the key with `value` unless an equal key is there. The key's
    // item (items count from 0 in the order keys were added), and whether it
    // was added.
    std::pair<size_t, bool> try_emplace(std::string_view key, uint32_t value);
    // The key's value, or null.
    const uint32_t* find(std::string_view key) const;
    size_t size() const { return items_.size(); }
    std::string_view key(size_t item) const { return {bytes_.data() + items_[item].at, items_[item].size}; }
    uint32_t& value(size_t item) { return items_[item].value; }
    uint32_t value(size_t item) const { return items_[item].value; }

private:
    struct Item {
        size_t hash;
        size_t at;
        uint32_t size;
        uint32_t value;
    };
    size_t slot_of(std::string_view key, size_t hash) const;
    void grow();

    std::string bytes_;
    std::vector<Item> items_;
    std::vector<uint32_t> slots_;  // item + 1; 0 is empty
};

}  // namespace vantrel
