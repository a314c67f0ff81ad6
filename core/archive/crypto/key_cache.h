// KeyCache: holds the password of one archive and derives each key from it
// once per distinct set of derivation inputs (scheme, strength or rounds,
// salt). A 7z key costs 2^19 SHA-256 rounds by default and every block of an
// archive usually shares it, so deriving it per block would dominate the run.
#pragma once

#include "core/archive/crypto/secret_bytes.h"
#include "core/result.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

class KeyCache {
public:
    // Derives a key from the password bytes.
    using Derive = std::function<Result<SecretBytes>(std::span<const std::byte> password)>;

    // The password as the user gave it (UTF-8 bytes).
    explicit KeyCache(std::string_view password);
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // The key cached under `id`, derived with `derive` on first use. Threads
    // asking for the same id wait for one derivation; different ids derive in
    // parallel. A failed derivation is returned and not cached.
    Result<std::shared_ptr<const SecretBytes>> get_or_derive(const std::string& id, const Derive& derive);

private:
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<const SecretBytes> key;
    };

    const SecretBytes password_;
    std::mutex mutex_;  // guards slots_
    std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace vantrel
