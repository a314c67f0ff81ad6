#include "core/engine/path_keys.h"

#include <bits/hash_bytes.h>

#include <random>

namespace vantrel {
namespace {

size_t process_seed() {
    static const size_t seed = [] {
        std::random_device device;
        return (static_cast<size_t>(device()) << 32) ^ device();
    }();
    return seed;
}

}  // namespace

std::string path_key(const std::filesystem::path& path) {
    std::string key;
    for (const auto& component : path) {
        if (component.empty()) continue;  // a trailing separator
        if (!key.empty()) key.push_back('\0');
        key += component.native();
    }
    return key;
}

size_t PathKeyHash::operator()(std::string_view key) const {
    return std::_Hash_bytes(key.data(), key.size(), process_seed());
}

}  // namespace vantrel
