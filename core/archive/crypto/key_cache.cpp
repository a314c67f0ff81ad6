/*
 * Finds or adds a slot under the map's lock, then derives under that slot's own lock, so a slow
 * derivation does not hold up other ids.
 */
#include "core/archive/crypto/key_cache.h"

namespace vantrel {

KeyCache::KeyCache(std::string_view password) : password_(password) {}

Result<std::shared_ptr<const SecretBytes>> KeyCache::get_or_derive(const std::string& id,
                                                                   const Derive& derive) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        auto& entry = slots_[id];
        if (!entry) entry = std::make_shared<Slot>();
        slot = entry;
    }
    std::lock_guard lock(slot->mutex);
    if (!slot->key) {
        // A failure returns here with the slot still empty, so the next caller for this id derives
        // again.
        SecretBytes key = VT_TRY(derive(password_.bytes()));
        slot->key = std::make_shared<const SecretBytes>(std::move(key));
    }
    return slot->key;
}

}  // namespace vantrel
