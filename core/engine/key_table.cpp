#include "core/engine/key_table.h"

#include "core/engine/path_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantrel {

void KeyTable::reserve(size_t keys, size_t bytes) {
    items_.reserve(keys);
    bytes_.reserve(bytes);
    if (slots_.size() < 2 * keys) {
        slots_.assign(std::bit_ceil(std::max<size_t>(2 * keys, 16)), 0);
        for (size_t i = 0; i < items_.size(); ++i) slots_[slot_of({}, items_[i].hash)] = static_cast<uint32_t>(i + 1);
    }
}

// The slot holding an equal key, or the empty slot where it would go. An
// empty key view with a hash finds a free slot for rehashing.
size_t KeyTable::slot_of(std::string_view key, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t at = slots_[slot];
        if (at == 0) return slot;
        const Item& item = items_[at - 1];
        if (key.data() && item.hash == hash && item.size == key.size() &&
            std::memcmp(bytes_.data() + item.at, key.data(), key.size()) == 0)
            return slot;
    }
}

void KeyTable::grow() { reserve(std::max<size_t>(items_.size() * 2, 8)); }

std::pair<size_t, bool> KeyTable::try_emplace(std::string_view key, uint32_t value) {
    if (2 * (items_.size() + 1) > slots_.size()) grow();
    const size_t hash = PathKeyHash{}(key);
    // A view with no data would read as the rehashing probe.
    if (!key.data()) key = std::string_view("", 0);
    const size_t slot = slot_of(key, hash);
    if (slots_[slot] != 0) return {slots_[slot] - 1, false};
    items_.push_back({hash, bytes_.size(), static_cast<uint32_t>(key.size()), value});
    bytes_.append(key);
    slots_[slot] = static_cast<uint32_t>(items_.size());
    return {items_.size() - 1, true};
}

const uint32_t* KeyTable::find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    if (!key.data()) key = std::string_view("", 0);
    const size_t slot = slot_of(key, PathKeyHash{}(key));
    return slots_[slot] == 0 ? nullptr : &items_[slots_[slot] - 1].value;
}

}  // namespace vantrel
